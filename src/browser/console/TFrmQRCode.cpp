#include "browser/console/TFrmQRCode.h"

#include "util/TEngineTexts.h"
#include "util/UiThread.h"
#include "util/UserPrompt.h"

#include <QTimer>

namespace {
constexpr int kFirstInterval = 300;
constexpr int kCaptureInterval = 2000;
} // namespace

TFrmQRCode::TFrmQRCode(QObject *owner) : QObject(owner)
{
    setObjectName(QStringLiteral("FrmQRCode"));
    Timg_QrCode = {QStringLiteral("Timg_QrCode"), {}, true};
    Timg_Animacao = {QStringLiteral("Timg_Animacao"), {}, false};
    m_caption = QStringLiteral("RAdivov - Carregando QRCode...");

    FTimerGetQrCode = new QTimer(this);
    FTimerGetQrCode->setObjectName(QStringLiteral("FTimerGetQrCode"));
    FTimerGetQrCode->setInterval(kFirstInterval);

    m_view = TQrCodeView::Factory::create(*this);
    if (m_view)
        m_view->setShown(false);
    SetView(Timg_Animacao);
}

TFrmQRCode::~TFrmQRCode()
{
    // The console's handler must not run on a half-destroyed window.
    FTimerGetQrCode->stop();
    FTimerGetQrCode->disconnect();
    delete FTimerGetQrCode;
    FTimerGetQrCode = nullptr;
    m_view.reset();
}

void TFrmQRCode::ShowForm(TFormQrCodeType PFormQrCodeType)
{
    FFormQrCodeType = PFormQrCodeType;
    FShow = false;
    FTimerGetQrCode->setInterval(kFirstInterval);
    if (PFormQrCodeType == Ft_Desktop) {
        Show();
    } else {
        // No window: the capture runs on its own and the code reaches OnGetQrCode.
        Hide();
        FormShow();
    }
}

void TFrmQRCode::Show()
{
    if (m_visible)
        return;
    m_visible = true;
    if (m_view)
        m_view->setShown(true);
    FormShow();
}

void TFrmQRCode::Hide()
{
    if (!m_visible)
        return;
    m_visible = false;
    if (m_view)
        m_view->setShown(false);
    FormHide();
}

void TFrmQRCode::FormShow()
{
    if (FShow)
        return;
    FShow = true;
    // Ask the page at once, then every 2 s.
    runCaptureNow();
    FTimerGetQrCode->setInterval(kCaptureInterval);
    FTimerGetQrCode->start();
}

void TFrmQRCode::FormHide()
{
    // Hiding the desktop window ends its capture (the console hides it once the account is
    // logged in); without a window the capture goes on.
    if (FFormQrCodeType == Ft_Desktop)
        FTimerGetQrCode->stop();
}

void TFrmQRCode::runCaptureNow()
{
    // The timer's own handlers, run as if it had fired.
    UiThread::guarded("TFrmQRCode capture", [this] {
        QMetaObject::invokeMethod(FTimerGetQrCode, "timeout", Qt::DirectConnection);
    });
}

bool TFrmQRCode::FormCloseQuery()
{
    if (FPodeFechar) {
        Hide();
        return true;
    }
    if (!UserPrompt::instance().confirm({}, EngineText(TXT_CANCEL_LOGIN)))
        return false;
    FTimerGetQrCode->stop();
    Hide();
    if (FCLoseForm)
        FCLoseForm(this);
    // Only hidden: the window lives as long as the console.
    return false;
}

void TFrmQRCode::SetView(const TImage &PImage)
{
    const bool animation =
        PImage.Name.compare(QLatin1String("Timg_Animacao"), Qt::CaseInsensitive) == 0;
    Timg_Animacao.Visible = animation;
    Timg_QrCode.Visible = !animation;
    if (Timg_QrCode.Visible) {
        m_caption = EngineText(TXT_POINT_PHONE);
    } else {
        m_caption = EngineText(TXT_LOADING_QR);
        Timg_QrCode.Picture = QImage();
    }
    if (m_view) {
        m_view->setCaption(m_caption);
        m_view->showPicture(animation, Timg_QrCode.Picture);
    }
}
