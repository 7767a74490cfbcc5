#include "gui/TFrmConsoleWindow.h"

#include "browser/console/TFrmConsole.h"
#include "util/UiThread.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QScreen>
#include <QToolButton>
#include <QVBoxLayout>

namespace {
const QSize kDesignSize(873, 516);
} // namespace

TFrmConsoleWindow::TFrmConsoleWindow(TFrmConsole &console)
    : QWidget(nullptr, Qt::Window), m_console(console)
{
    setObjectName(QStringLiteral("FrmConsole"));
    setWindowTitle(QStringLiteral("RAdivov component"));

    Pnl_Geral = new QLabel(this);
    Pnl_Geral->setObjectName(QStringLiteral("Pnl_Geral"));
    Pnl_Geral->setAlignment(Qt::AlignCenter);
    // A label that holds a picture asks for at least the picture's size. The ignored size policy
    // and the tiny minimum let the user shrink the window below the last picture shown.
    Pnl_Geral->setMinimumSize(1, 1);
    Pnl_Geral->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);

    Pnl_Top = new QWidget(this);
    Pnl_Top->setObjectName(QStringLiteral("Pnl_Top"));
    Img_LogoInject = new QToolButton(Pnl_Top);
    Img_LogoInject->setObjectName(QStringLiteral("Img_LogoInject"));
    Img_LogoInject->setText(QStringLiteral("JS"));
    Img_LogoInject->setAutoRaise(true);
    Lbl_Caption = new QLabel(Pnl_Top);
    Lbl_Caption->setObjectName(QStringLiteral("Lbl_Caption"));
    Img_Brasil = new QLabel(QStringLiteral("BR"), Pnl_Top);
    Img_Brasil->setObjectName(QStringLiteral("Img_Brasil"));
    lbl_Versao = new QLabel(QStringLiteral("V. 4.0.4.0"), Pnl_Top);
    lbl_Versao->setObjectName(QStringLiteral("lbl_Versao"));

    auto *bar = new QHBoxLayout(Pnl_Top);
    bar->setContentsMargins(4, 2, 4, 2);
    bar->addWidget(Img_LogoInject);
    bar->addWidget(Lbl_Caption, 1);
    bar->addWidget(Img_Brasil);
    bar->addWidget(lbl_Versao);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(Pnl_Geral, 1);
    layout->addWidget(Pnl_Top);

    // Clears the page's console at once, without any check.
    connect(Img_LogoInject, &QToolButton::clicked, this, [this] {
        UiThread::guarded("console logo",
                          [this] { m_console.ExecuteScriptNow("console.clear();"); });
    });
    for (QWidget *hinted : {static_cast<QWidget *>(lbl_Versao), static_cast<QWidget *>(Img_Brasil),
                            static_cast<QWidget *>(Img_LogoInject)})
        hinted->installEventFilter(this);
    resize(kDesignSize);
}

void TFrmConsoleWindow::install()
{
    // Each call of the factory builds a new window and hands its ownership to the caller.
    TConsoleView::Factory::install(
        [](TFrmConsole &console) { return std::make_unique<TFrmConsoleWindow>(console); });
}

void TFrmConsoleWindow::setShown(bool shown)
{
    if (!shown) {
        hide();
        return;
    }
    // Centres on the screen area free of panels. With 1920x1040 available from 0,0 the centre is
    // (959, 519); a window of 873x516 has its own at (436, 257), so it moves to (523, 262).
    if (const QScreen *screen = this->screen())
        move(screen->availableGeometry().center() - rect().center());
    showNormal();
    raise();
}

void TFrmConsoleWindow::setCaption(const QString &caption)
{
    Lbl_Caption->setText(caption);
}

void TFrmConsoleWindow::setLayout(int width, int height, bool resizable)
{
    if (resizable) {
        // setFixedSize pins both limits, so both are lifted before the resize; otherwise the old
        // fixed size would still hold.
        setMinimumSize(0, 0);
        setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
        resize(width, height);
    } else {
        setFixedSize(width, height); // the dialog border of a page still loading
    }
}

void TFrmConsoleWindow::setPageEnabled(bool enabled)
{
    Pnl_Geral->setEnabled(enabled);
}

void TFrmConsoleWindow::showPage(const QImage &picture)
{
    if (picture.isNull()) {
        Pnl_Geral->clear();
        return;
    }
    // Scaled to the label's present size; after a resize the picture fits again only when the next
    // one arrives. A 1746x900 picture in an 873x490 label becomes 873x450.
    Pnl_Geral->setPixmap(QPixmap::fromImage(
        picture.scaled(Pnl_Geral->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation)));
}

void TFrmConsoleWindow::closeEvent(QCloseEvent *event)
{
    // Stays false unless FormCloseQuery returns true, so a query that does not complete keeps the
    // window open.
    bool mayClose = false;
    UiThread::guarded("console close", [&] { mayClose = m_console.FormCloseQuery(); });
    if (mayClose)
        event->accept();
    else
        event->ignore();
}

// Minimizing hides the window instead.
void TFrmConsoleWindow::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::WindowStateChange && (windowState() & Qt::WindowMinimized)) {
        // The minimized flag goes first, so that the window does not come back minimized. Clearing
        // it raises another state change, which the test above then lets pass.
        setWindowState(windowState() & ~Qt::WindowMinimized);
        UiThread::guarded("console minimize", [this] { m_console.Hide(); });
    }
}

bool TFrmConsoleWindow::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Enter) {
        // Fetched at each entry of the mouse, so the figures are fresh when the hint appears;
        // carriage returns become line feeds to break its lines.
        QString hint = TFrmConsole::MemoryHint();
        lbl_Versao->setToolTip(hint.replace(QLatin1Char('\r'), QLatin1Char('\n')));
    }
    return QWidget::eventFilter(watched, event);
}
