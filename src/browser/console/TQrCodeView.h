#pragma once

#include "browser/console/ViewFactory.h"

#include <QImage>
#include <QString>

class TFrmQRCode;

// The window of the QR code window logic (TFrmQRCode). The window reports a close request by
// the user to TFrmQRCode::FormCloseQuery and closes only when that answers true.
class TQrCodeView
{
public:
    virtual ~TQrCodeView() = default;

    // Shows the window (always on top, centred on the screen) or hides it.
    virtual void setShown(bool shown) = 0;
    virtual void setCaption(const QString &caption) = 0;
    // Shows the loading animation, or qrCode when animation is false; the window fits itself
    // around the picture with 10-pixel margins.
    virtual void showPicture(bool animation, const QImage &qrCode) = 0;

    using Factory = ViewFactory<TQrCodeView, TFrmQRCode &>;
};
