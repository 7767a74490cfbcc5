#include "gui/TFrmQRCodeWindow.h"

#include "browser/console/TFrmQRCode.h"
#include "gui/TLoadingAnimation.h"
#include "util/UiThread.h"

#include <QCloseEvent>
#include <QLabel>
#include <QScreen>
#include <QVBoxLayout>

namespace {
constexpr int kMargin = 10;
const QSize kClientSize(311, 304);
} // namespace

TFrmQRCodeWindow::TFrmQRCodeWindow(TFrmQRCode &logic)
    : QDialog(nullptr, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                           Qt::WindowCloseButtonHint | Qt::WindowStaysOnTopHint),
      m_logic(logic)
{
    setObjectName(QStringLiteral("FrmQRCode"));
    setWindowTitle(QStringLiteral("RAdivov - Carregando QRCode..."));

    Timg_QrCode = new QLabel(this);
    Timg_QrCode->setObjectName(QStringLiteral("Timg_QrCode"));
    Timg_QrCode->setAlignment(Qt::AlignCenter);
    Timg_Animacao = new TLoadingAnimation(this);
    Timg_Animacao->setObjectName(QStringLiteral("Timg_Animacao"));
    Timg_Animacao->hide();

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(kMargin, kMargin, kMargin, kMargin);
    layout->addWidget(Timg_QrCode, 0, Qt::AlignCenter);
    layout->addWidget(Timg_Animacao, 0, Qt::AlignCenter);
    // The design size at least; a larger code widens the window around it.
    setMinimumSize(kClientSize);
    resize(kClientSize);
}

void TFrmQRCodeWindow::install()
{
    TQrCodeView::Factory::install(
        [](TFrmQRCode &logic) { return std::make_unique<TFrmQRCodeWindow>(logic); });
}

void TFrmQRCodeWindow::setShown(bool shown)
{
    if (!shown) {
        hide();
        return;
    }
    // Fits the window to its contents before centring, since the position depends on the final
    // size.
    adjustSize();
    if (const QScreen *screen = this->screen())
        move(screen->availableGeometry().center() - rect().center());
    show();
    raise();
}

void TFrmQRCodeWindow::setCaption(const QString &caption)
{
    setWindowTitle(caption);
}

void TFrmQRCodeWindow::showPicture(bool animation, const QImage &qrCode)
{
    Timg_Animacao->setVisible(animation);
    Timg_QrCode->setVisible(!animation);
    // An empty pixmap drops the old code while the spinner runs. The hidden label takes no room,
    // so the window then fits the visible one: the spinner needs 264 + 2 * 10 = 284 a side, below
    // the 311x304 minimum, while a 400 pixel code gives 420x420.
    Timg_QrCode->setPixmap(animation ? QPixmap() : QPixmap::fromImage(qrCode));
    adjustSize();
}

void TFrmQRCodeWindow::closeEvent(QCloseEvent *event)
{
    bool mayClose = false;
    UiThread::guarded("TFrmQRCode close", [&] { mayClose = m_logic.FormCloseQuery(); });
    if (mayClose)
        event->accept();
    else
        event->ignore();
}

// QDialog's own version would hide the dialog without a close event and so skip the question to
// the logic.
void TFrmQRCodeWindow::reject()
{
    close();
}
