#pragma once

#include "model/TClassPadrao.h"
#include "model/TMappedClass.h"

#include <QByteArray>
#include <QImage>

// A captured login QR code: AQrCode is the canvas as a PNG data URI. DecodeQrCodeImage turns it
// into a picture, once per distinct code in the whole process.
class TResultQRCodeClass : public TMappedClass<TResultQRCodeClass, TClassPadrao>
{
public:
    QString AQrCode;

    TResultQRCodeClass();
    explicit TResultQRCodeClass(const QString &text);

    const QImage &AQrCodeImage() const { return m_image; }
    const QByteArray &AQrCodeImageStream() const { return m_stream; }
    bool AQrCodeSucess() const { return m_success; }
    // False when AQrCode repeats the last code decoded in this process.
    bool AImageDif() const { return m_imageDif; }
    // A new QR code image was decoded.
    bool AQrCodeQuestion() const { return m_success && m_imageDif; }

    void DecodeQrCodeImage();
    // Forgets the last code decoded, so the next capture counts as new (a new connection).
    static void ClearLastQrCode();

    QString className() const override { return QStringLiteral("TResultQRCodeClass"); }
    static const jsonmap::FieldTable<TResultQRCodeClass> &fields();

private:
    QImage m_image;
    QByteArray m_stream;
    bool m_success = false;
    bool m_imageDif = false;
};
