#pragma once

#include "browser/console/TFormQrCodeType.h"
#include "browser/console/TQrCodeView.h"

#include <QImage>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>

class QTimer;

// The login QR code window: shows the code (or a loading animation while there is none) and
// owns the capture timer whose ticks make the console read the code from the page. Created and
// owned by the console. Works without a window (headless mode, or Ft_None): then only the
// capture timer runs. UI thread only.
class TFrmQRCode : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("Unit", "uRAdivov.FrmQRCode")

public:
    using TNotifyEvent = std::function<void(QObject *Sender)>;

    // One of the window's two pictures; SetView tells them apart by Name.
    struct TImage
    {
        QString Name;
        QImage Picture;
        bool Visible = false;
    };

    explicit TFrmQRCode(QObject *owner = nullptr);
    ~TFrmQRCode() override;

    // Presents the window for the type and starts the capture (Ft_Desktop shows the window;
    // the other types keep it hidden and run the capture alone).
    void ShowForm(TFormQrCodeType PFormQrCodeType);
    // Switches between the loading animation and the QR picture (PImage is Timg_Animacao or
    // Timg_QrCode); the caption follows.
    void SetView(const TImage &PImage);

    void Show();
    void Hide();
    // Whether the window counts as shown (also in headless mode, where there is no window).
    bool Visible() const { return m_visible; }
    QString Caption() const { return m_caption; }

    // The user asks to close the window; answers whether it may really close. Until
    // PodeFechar is set a confirmed close only hides the window and raises CLoseForm.
    bool FormCloseQuery();

    bool PodeFechar() const { return FPodeFechar; }
    void setPodeFechar(bool value) { FPodeFechar = value; }
    TNotifyEvent CLoseForm() const { return FCLoseForm; }
    void setCLoseForm(TNotifyEvent value) { FCLoseForm = std::move(value); }
    TFormQrCodeType FormQrCodeType() const { return FFormQrCodeType; }
    // The window, or null without one.
    TQrCodeView *view() const { return m_view.get(); }

    TImage Timg_QrCode;
    TImage Timg_Animacao;
    // The capture timer; the console connects its OnTimerGetQrCode to timeout().
    QTimer *FTimerGetQrCode = nullptr;

private:
    void FormShow();
    void FormHide();
    void runCaptureNow();

    bool FShow = false;
    bool FPodeFechar = false;
    TNotifyEvent FCLoseForm;
    TFormQrCodeType FFormQrCodeType = Ft_Desktop;

    bool m_visible = false;
    QString m_caption;
    std::unique_ptr<TQrCodeView> m_view;
};
