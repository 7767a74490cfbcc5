#pragma once

#include "browser/console/TQrCodeView.h"

#include <QDialog>

class QLabel;
class TFrmQRCode;
class TLoadingAnimation;

// The desktop face of the QR code window: a small always-on-top dialog with the QR picture or
// the loading animation. TFrmQRCode decides what it shows and whether it may close.
class TFrmQRCodeWindow : public QDialog, public TQrCodeView
{
    Q_OBJECT
    Q_CLASSINFO("Unit", "uRAdivov.FrmQRCode")

public:
    explicit TFrmQRCodeWindow(TFrmQRCode &logic);

    // Gives every QR window logic created from now on this window; call once at start.
    static void install();

    void setShown(bool shown) override;
    void setCaption(const QString &caption) override;
    void showPicture(bool animation, const QImage &qrCode) override;

protected:
    void closeEvent(QCloseEvent *event) override;
    // Escape asks like the close button.
    void reject() override;

private:
    TFrmQRCode &m_logic;
    QLabel *Timg_QrCode = nullptr;
    TLoadingAnimation *Timg_Animacao = nullptr;
};
