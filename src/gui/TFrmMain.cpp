/*
 * Stacks five bands into the main window, adds a tray icon and keeps both in step with
 * MainController. The controller's two status signals make the window read the state again and
 * redraw its labels, while clicks go back to the controller through UiThread::guarded. The tray
 * flag given at construction decides whether minimising hides the window or leaves it in the
 * taskbar. The tray icon is visible only while the window is hidden there: MinimizarParaBandeja
 * shows it and RestaurarDaBandeja takes it away.
 */
#include "gui/TFrmMain.h"

#include "app/MainController.h"
#include "gui/TFrmConfigSSL.h"
#include "gui/TFrmConfigServer.h"
#include "util/UiThread.h"

#include <QAction>
#include <QCloseEvent>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QVBoxLayout>

namespace {
const QColor kGrey(128, 128, 128);
const QColor kSilver(192, 192, 192);

QFrame *band(QWidget *parent, const QColor &colour, int height)
{
    auto *frame = new QFrame(parent);
    // Without this the frame would not paint the Window colour set below. The fixed height leaves
    // all spare height to the status band, the one added with a stretch.
    frame->setAutoFillBackground(true);
    QPalette pal = frame->palette();
    pal.setColor(QPalette::Window, colour);
    frame->setPalette(pal);
    frame->setFixedHeight(height);
    return frame;
}

void setTextColour(QWidget *w, const QColor &colour)
{
    QPalette pal = w->palette();
    // Sets the colour for the active, inactive and disabled groups alike, so the text keeps it
    // when the window loses focus.
    pal.setColor(QPalette::WindowText, colour);
    w->setPalette(pal);
}

// The program's icon: a white speech bubble on a green disc, drawn rather than shipped.
QIcon applicationIcon()
{
    QPixmap pixmap(64, 64);
    // A new pixmap holds undefined pixels; the corners outside the disc must be cleared.
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 150, 60));
    p.drawEllipse(QRectF(2, 2, 60, 60));
    QPainterPath bubble;
    bubble.addRoundedRect(QRectF(14, 16, 36, 24), 8, 8);
    bubble.moveTo(20, 38);
    bubble.lineTo(16, 49);
    bubble.lineTo(30, 39);
    p.setBrush(Qt::white);
    p.drawPath(bubble.simplified());
    // The dots take the disc's green, so they look like holes in the bubble. They sit around its
    // centre: x = 14 + 36 / 2 = 32 with 9 to each side, y = 16 + 24 / 2 = 28.
    p.setBrush(QColor(0, 150, 60));
    for (int x : {23, 32, 41})
        p.drawEllipse(QPointF(x, 28), 3, 3);
    // Painting has to end before the pixmap is copied into the icon.
    p.end();
    return QIcon(pixmap);
}

// The settings windows are created on click, shown modally and destroyed when they close.
template <typename Dialog> void showSettings(QWidget *parent)
{
    Dialog dialog(parent);
    // Blocks the click handler but runs its own event loop, so status signals still reach the main
    // window meanwhile.
    dialog.exec();
}
} // namespace

// The order matters: the bands create the labels that the status methods write to without a null
// check, so they come before the signals and the first display. The controller is kept by
// reference and must outlive the window.
TFrmMain::TFrmMain(MainController &controller, bool trayAvailable, QWidget *parent)
    : QWidget(parent), m_controller(controller), m_trayAvailable(trayAvailable)
{
    setObjectName(QStringLiteral("FrmMain"));
    setWindowTitle(MainController::TituloAplicacao);
    // Set before buildTray, which takes the tray picture from windowIcon().
    setWindowIcon(applicationIcon());
    resize(594, 341);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(buildTitleBand());
    layout->addWidget(buildStatusBand(), 1);
    layout->addWidget(buildWhatsappBand());
    layout->addWidget(buildToolBand());
    layout->addWidget(buildBottomBand());
    buildTray();
    centreOnScreen();

    connect(&m_controller, &MainController::serverStatusChanged, this,
            [this] { UiThread::guarded("server status", [this] { ExibirStatusServidor(); }); });
    connect(&m_controller, &MainController::whatsappStatusChanged, this,
            [this] { UiThread::guarded("whatsapp status", [this] { exibirStatusWhatsapp(); }); });
    // The signals report later changes only; these calls fill the labels with the state at start.
    ExibirStatusServidor();
    exibirStatusWhatsapp();
}

TFrmMain::~TFrmMain() = default;

QWidget *TFrmMain::buildTitleBand()
{
    QFrame *top = band(this, kGrey, 48);
    m_lblTitle = new QLabel(MainController::TituloAplicacao, top);
    m_lblTitle->setObjectName(QStringLiteral("lblTitle"));
    m_lblTitle->setAlignment(Qt::AlignCenter);
    QFont font = m_lblTitle->font();
    font.setBold(true);
    font.setPixelSize(15);
    m_lblTitle->setFont(font);
    setTextColour(m_lblTitle, Qt::white);
    auto *l = new QHBoxLayout(top);
    l->addWidget(m_lblTitle);
    return top;
}

// Builds the picture, text and on/off button without their contents; ExibirStatusServidor fills
// them in. The picture label's fixed 64x64 is also the size its pictures are scaled to.
QWidget *TFrmMain::buildStatusBand()
{
    auto *status = new QFrame(this);
    m_imgStatusServer = new QLabel(status);
    m_imgStatusServer->setObjectName(QStringLiteral("ImgStatusServer"));
    m_imgStatusServer->setFixedSize(64, 64);
    m_imgStatusServer->setAlignment(Qt::AlignCenter);

    m_lblStatusServer = new QLabel(status);
    m_lblStatusServer->setObjectName(QStringLiteral("lblStatusServer"));
    m_lblStatusServer->setAlignment(Qt::AlignCenter);
    QFont font;
    // Tried in order: the second family serves where the first is not installed.
    font.setFamilies({QStringLiteral("Segoe UI Black"), QStringLiteral("DejaVu Sans")});
    font.setWeight(QFont::Black);
    font.setPixelSize(16);
    m_lblStatusServer->setFont(font);

    m_sbtnAtivaParaServer = new QPushButton(status);
    m_sbtnAtivaParaServer->setObjectName(QStringLiteral("sbtnAtivaParaServer"));
    m_sbtnAtivaParaServer->setMinimumSize(110, 40);
    // Only asks the controller to switch. The button's caption changes when serverStatusChanged
    // comes back.
    connect(m_sbtnAtivaParaServer, &QPushButton::clicked, this, [this] {
        UiThread::guarded("AlternarServidor", [this] { m_controller.AlternarServidor(); });
    });

    auto *l = new QHBoxLayout(status);
    l->setContentsMargins(16, 8, 16, 8);
    l->addWidget(m_imgStatusServer);
    l->addWidget(m_lblStatusServer, 1);
    l->addWidget(m_sbtnAtivaParaServer);
    return status;
}

QWidget *TFrmMain::buildWhatsappBand()
{
    auto *whatsapp = new QFrame(this);
    whatsapp->setFrameShape(QFrame::StyledPanel);
    m_lblStatuswhatsapp = new QLabel(whatsapp);
    m_lblStatuswhatsapp->setObjectName(QStringLiteral("lblStatuswhatsapp"));
    m_lblStatuswhatsapp->setAlignment(Qt::AlignCenter);
    QFont font = m_lblStatuswhatsapp->font();
    font.setBold(true);
    m_lblStatuswhatsapp->setFont(font);
    auto *l = new QHBoxLayout(whatsapp);
    l->addWidget(m_lblStatuswhatsapp);
    return whatsapp;
}

QWidget *TFrmMain::buildToolBand()
{
    QFrame *tools = band(this, kSilver, 44);
    auto *l = new QHBoxLayout(tools);
    l->setContentsMargins(8, 4, 8, 4);
    // A flat button of the band whose click runs action guarded.
    const auto addButton = [&](const QString &text, const char *name, const QString &tip,
                               std::function<void()> action) {
        auto *button = new QPushButton(text, tools);
        button->setObjectName(QString::fromLatin1(name));
        button->setFlat(true);
        button->setToolTip(tip);
        // The connection owns the moved action, but of the name it keeps only the pointer, so
        // callers must pass a string literal. The same name labels the guarded call.
        connect(button, &QPushButton::clicked, this,
                [name, action = std::move(action)] { UiThread::guarded(name, action); });
        l->addWidget(button);
    };
    addButton(tr("Servidor"), "SpeedButton1", QStringLiteral("Configuração do Servidor"),
              [this] { showSettings<TFrmConfigServer>(this); });
    addButton(tr("SSL"), "sbtn_SSL", QStringLiteral("Configuração do Certificado SSL"),
              [this] { showSettings<TFrmConfigSSL>(this); });
    // Pushes a button added after it to the right edge, away from the settings buttons.
    l->addStretch(1);
    // Without a tray menu the window itself is the way out.
    if (!m_trayAvailable)
        addButton(QStringLiteral("Finalizar Aplicação"), "sbtnFinalizar", {},
                  [this] { m_controller.FinalizarAplicacao(); });
    return tools;
}

QWidget *TFrmMain::buildBottomBand()
{
    QFrame *bottom = band(this, kGrey, 28);
    m_lSeguro = new QLabel(bottom);
    m_lSeguro->setObjectName(QStringLiteral("lSeguro"));
    QFont font = m_lSeguro->font();
    font.setBold(true);
    m_lSeguro->setFont(font);
    auto *l = new QHBoxLayout(bottom);
    l->setContentsMargins(12, 0, 12, 0);
    l->addWidget(m_lSeguro);
    return bottom;
}

void TFrmMain::buildTray()
{
    // The tray icon does not take ownership of its context menu, so the window owns it as parent.
    m_pmMenu = new QMenu(this);
    m_pmMenu->setObjectName(QStringLiteral("pmMenu"));
    QAction *restaurar = m_pmMenu->addAction(QStringLiteral("Restaurar Aplicação"));
    restaurar->setObjectName(QStringLiteral("Restaurar1"));
    m_pmMenu->addSeparator();
    QAction *finalizar = m_pmMenu->addAction(QStringLiteral("Finalizar Aplicação"));
    finalizar->setObjectName(QStringLiteral("Finalizar1"));
    connect(restaurar, &QAction::triggered, this,
            [this] { UiThread::guarded("Restaurar", [this] { RestaurarDaBandeja(); }); });
    connect(finalizar, &QAction::triggered, this, [this] {
        UiThread::guarded("Finalizar", [this] { m_controller.FinalizarAplicacao(); });
    });

    // Created but not shown: the icon appears when the window first goes to the tray.
    m_trayIcon1 = new QSystemTrayIcon(windowIcon(), this);
    m_trayIcon1->setObjectName(QStringLiteral("TrayIcon1"));
    m_trayIcon1->setToolTip(MainController::TituloAplicacao);
    m_trayIcon1->setContextMenu(m_pmMenu);
    connect(m_trayIcon1, &QSystemTrayIcon::activated, this,
            [this](QSystemTrayIcon::ActivationReason reason) {
                UiThread::guarded("tray", [&] {
                    // Other activations, such as a single click, do nothing here; Qt opens the
                    // context menu itself.
                    if (reason == QSystemTrayIcon::DoubleClick)
                        RestaurarDaBandeja();
                });
            });
}

// Needs the size set earlier in the constructor. With 1920x1040 available from 0,0 the centre is
// (959, 519), which puts the 594x341 window at (663, 349).
void TFrmMain::centreOnScreen()
{
    if (const QScreen *screen = QGuiApplication::primaryScreen()) {
        QRect frame = geometry();
        frame.moveCenter(screen->availableGeometry().center());
        move(frame.topLeft());
    }
}

void TFrmMain::ExibirStatusServidor()
{
    const ServerStatusView &view = m_controller.statusView();
    m_sbtnAtivaParaServer->setText(view.buttonCaption);
    m_lblStatusServer->setText(view.statusText);
    setTextColour(m_lblStatusServer, resolve(view.statusColour));
    m_lSeguro->setText(view.seguroText);
    setTextColour(m_lSeguro, resolve(view.seguroColour));
    // The server status can change without a new picture, so the file is read only when its path
    // differs from the one shown.
    if (view.imagePath != m_shownImage) {
        const QPixmap picture(view.imagePath);
        if (!picture.isNull()) {
            m_imgStatusServer->setPixmap(picture.scaled(
                m_imgStatusServer->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation));
            // Remembered only after a successful load. If the file cannot be read, the old picture
            // stays and the next status change tries again.
            m_shownImage = view.imagePath;
        }
    }
}

// Three colours follow the desktop theme and the rest come from fixedColour. Qt's palette has no
// title bar role, so the highlight colour stands for ActiveCaption. The window's own palette is
// read, which setTextColour on the labels leaves alone. A theme change shows at the next status
// update.
QColor TFrmMain::resolve(StatusColour c) const
{
    switch (c) {
    case StatusColour::GrayText:
        return palette().color(QPalette::Disabled, QPalette::WindowText);
    case StatusColour::ActiveCaption:
        return palette().color(QPalette::Active, QPalette::Highlight);
    case StatusColour::WindowText:
        return palette().color(QPalette::Active, QPalette::WindowText);
    default:
        return fixedColour(c);
    }
}

void TFrmMain::exibirStatusWhatsapp()
{
    m_lblStatuswhatsapp->setText(m_controller.statusWhatsapp());
    setTextColour(m_lblStatuswhatsapp, resolve(m_controller.statusWhatsappColour()));
}

void TFrmMain::startMinimised()
{
    if (m_trayAvailable)
        MinimizarParaBandeja();
    else
        showMinimized();
}

void TFrmMain::MinimizarParaBandeja()
{
    if (!m_trayAvailable) {
        // Nowhere to hide: the window stays reachable from the taskbar.
        showMinimized();
        return;
    }
    // The icon comes before hiding, so there is always a way back to the window.
    m_trayIcon1->show();
    hide();
}

void TFrmMain::RestaurarDaBandeja()
{
    m_trayIcon1->hide();
    // The window may have been hidden while minimised; a plain show() would bring it back in that
    // state. Raising and activating then put it in front with the focus.
    showNormal();
    raise();
    activateWindow();
}

void TFrmMain::closeEvent(QCloseEvent *event)
{
    // Refused by default, so an error before a decision leaves the window open.
    event->ignore();
    UiThread::guarded("close", [&] {
        if (m_controller.isFinishing()) {
            // The exit is already under way: let the window close without asking the controller to
            // finish again.
            event->accept();
        } else if (m_controller.closeMinimises()) {
            MinimizarParaBandeja();
        } else {
            // Closing here means leaving the program: the window may go, and the controller runs
            // the exit.
            event->accept();
            m_controller.FinalizarAplicacao();
        }
    });
}

void TFrmMain::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::WindowStateChange && isMinimized() && m_trayAvailable) {
        // Hiding from inside the state change confuses some window managers; do it next.
        QTimer::singleShot(0, this, [this] {
            UiThread::guarded("MinimizarParaBandeja", [this] {
                // Checked again because the window may have been restored before the timer ran.
                // The timer is tied to this window and is dropped if the window is destroyed
                // first.
                if (isMinimized())
                    MinimizarParaBandeja();
            });
        });
    }
}
