#include "gui/TFrmMain.h"

#include "app/LoginMarker.h"
#include "app/MainController.h"
#include "browser/console/TFrmConsole.h"
#include "engine/EngineTestSupport.h"
#include "gui/TFrmConfigSSL.h"
#include "gui/TFrmConfigServer.h"
#include "gui/TFrmConsoleWindow.h"
#include "support/TcpTestHost.h"
#include "support/TestFolder.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QSystemTrayIcon>
#include <QTcpServer>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>

namespace {
class TFrmMainTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A fatal failure here skips the test body, but TearDown still runs, so it has to cope
        // with a controller and window that were never created.
        ASSERT_TRUE(m_runtime) << GlobalCEFApp->startError().toStdString();
        const QDir pictures(QStringLiteral(RZ_SOURCE_DIR "/content/Imags"));
        // The window under test finds its pictures in the test's own application folder, so the
        // real ones are copied there before any window exists.
        for (const QString &name : pictures.entryList(QDir::Files)) {
            QFile f(pictures.filePath(name));
            ASSERT_TRUE(f.open(QIODevice::ReadOnly));
            m_folder.write("Imags/" + name, f.readAll());
        }
        auto host = std::make_unique<TcpTestHost>();
        // The raw pointer is taken before the move, because afterwards the controller owns the
        // host. It may be used only while m_controller is alive.
        m_host = host.get();
        m_controller = std::make_unique<MainController>(std::move(host));
        // Termination is only counted here, so a test can tell one request from none or several
        // while the process runs on.
        QObject::connect(m_controller.get(), &MainController::terminateRequested,
                         [this] { ++m_terminated; });
    }

    void TearDown() override
    {
        m_frm.reset();
        m_controller.reset();
        // A login the test reached would be resumed by the next test's start in this process.
        LoginMarker::ofProfile().clear();
    }

    // Settings file, then the window as start-up creates it.
    void create(const QString &ini, bool tray = false)
    {
        m_folder.write("Config.ini", ini.toUtf8());
        // The window exists before FormCreate runs and is shown only after it. The settings file
        // must already be on disk by then, because the port and SSL values come from it.
        m_frm = std::make_unique<TFrmMain>(*m_controller, tray);
        m_controller->FormCreate();
        m_frm->show();
    }

    void createOnPort(int port, bool tray = false)
    {
        create(QStringLiteral("[Configuracao Server]\nServer Port=%1\n").arg(port), tray);
    }

    template <typename T = QWidget> T *child(const char *name) const
    {
        // A missing widget is recorded as a failure but null is still returned. A test that goes
        // on to use the pointer itself asserts it first.
        T *w = m_frm->findChild<T *>(QString::fromLatin1(name));
        EXPECT_NE(w, nullptr) << name;
        return w;
    }

    QString text(const char *label) const { return child<QLabel>(label)->text(); }
    QColor colour(const char *label) const
    {
        // WindowText is the palette role a QLabel draws its text with, so this reads the colour
        // the user sees.
        return child<QLabel>(label)->palette().color(QPalette::WindowText);
    }
    QString button() const { return child<QAbstractButton>("sbtnAtivaParaServer")->text(); }
    void clickToggle() const { child<QAbstractButton>("sbtnAtivaParaServer")->click(); }

    // The controller's engine needs the browser runtime, started once per process before the
    // test's own application folder exists.
    const bool m_runtime = engine_test::Environment::get().started();
    // Must stay below m_runtime: members are initialised in declaration order, and the runtime has
    // to start before this folder exists.
    TestFolder m_folder;
    TcpTestHost *m_host = nullptr;
    std::unique_ptr<MainController> m_controller;
    std::unique_ptr<TFrmMain> m_frm;
    int m_terminated = 0;
};

TEST_F(TFrmMainTest, WindowHasTheTitleWidgetsAndSize)
{
    createOnPort(0);
    const QString title = "VEX SERVER API WHATSAPP - V1.2 - VEX DIVAREVA";
    EXPECT_EQ(m_frm->windowTitle(), title);
    EXPECT_EQ(text("lblTitle"), title);
    EXPECT_EQ(m_frm->size(), QSize(594, 341));
    for (const char *name : {"ImgStatusServer", "lblStatusServer", "sbtnAtivaParaServer",
                             "lblStatuswhatsapp", "SpeedButton1", "sbtn_SSL", "lSeguro", "pmMenu"})
        child(name);
    EXPECT_NE(m_frm->findChild<QSystemTrayIcon *>("TrayIcon1"), nullptr);
    EXPECT_EQ(text("lblStatuswhatsapp"), "Whatsapp OFF");
    EXPECT_EQ(child<QLabel>("lblStatusServer")->font().pixelSize(), 16);
}

TEST_F(TFrmMainTest, PortInUseShowsErrorAndButtonStillReadsAtivar)
{
    // Port 0 lets the system pick a free port. The socket keeps it occupied until the test ends,
    // so the server's own attempt to listen on it fails.
    QTcpServer occupant;
    ASSERT_TRUE(occupant.listen(QHostAddress::AnyIPv4, 0));
    createOnPort(occupant.serverPort());

    EXPECT_EQ(text("lblStatusServer"), "Servidor Esta com Erro!");
    EXPECT_EQ(colour("lblStatusServer"), QColor(255, 0, 0));
    EXPECT_EQ(button(), "ATIVAR");
    EXPECT_EQ(text("lSeguro"), "Seguro :");
    const QPixmap shown = child<QLabel>("ImgStatusServer")->pixmap();
    ASSERT_FALSE(shown.isNull());
    // The picture on disk is brought to the displayed size and both images to one pixel format, so
    // that a single sample point is enough to tell which picture is shown.
    const QImage erro = QImage(m_folder.file("Imags/erro.png"))
                            .scaled(shown.size())
                            .convertToFormat(QImage::Format_ARGB32);
    EXPECT_EQ(shown.toImage().convertToFormat(QImage::Format_ARGB32).pixelColor(32, 20),
              erro.pixelColor(32, 20));
}

TEST_F(TFrmMainTest, ToggleButtonStopsAndStartsTheServer)
{
    createOnPort(0); // any free port, bound by the host itself
    const int port = m_host->port();
    EXPECT_NE(port, 0);
    EXPECT_EQ(button(), "PARAR");
    EXPECT_EQ(text("lblStatusServer"), "Servidor On-line");
    EXPECT_EQ(colour("lblStatusServer"), QColor(0, 128, 0));
    EXPECT_EQ(text("lSeguro"), QStringLiteral("Seguro : Não - Porta: %1").arg(port));
    EXPECT_EQ(colour("lSeguro"), QColor(255, 0, 0));

    clickToggle();
    EXPECT_FALSE(m_host->isActive());
    EXPECT_EQ(button(), "ATIVAR");
    EXPECT_EQ(text("lblStatusServer"), "Servidor Off-line");
    EXPECT_EQ(colour("lblStatusServer"),
              m_frm->palette().color(QPalette::Disabled, QPalette::WindowText));
    EXPECT_EQ(text("lSeguro"), "Seguro :");
    EXPECT_EQ(colour("lSeguro"), m_frm->palette().color(QPalette::Active, QPalette::Highlight));

    clickToggle();
    EXPECT_TRUE(m_host->isActive());
    EXPECT_EQ(button(), "PARAR");
}

TEST_F(TFrmMainTest, SecureServerShowsTheLimeLine)
{
    create(QStringLiteral(
               "[Configuracao Server]\nServer Port=%1\n"
               "[Configuracao SSL]\nSSLUsarSSL=1\nSSLCertFile=/c.pem\nSSLPrivateKeyFile  =/k.pem\n"
               "SSLPrivateKeyPassword=segredo\n")
               .arg(0)); // any free port
    const int port = m_host->port();
    EXPECT_NE(port, 0);
    EXPECT_EQ(text("lSeguro"), QStringLiteral("Seguro : Sim - Porta: %1").arg(port));
    EXPECT_EQ(colour("lSeguro"), QColor(0, 255, 0));
}

TEST_F(TFrmMainTest, ClosingWhileRunningMinimisesAndAfterPararEnds)
{
    createOnPort(0);
    EXPECT_FALSE(m_frm->close());
    EXPECT_TRUE(m_frm->isMinimized()); // no tray here: it stays in the taskbar
    EXPECT_TRUE(m_host->isActive());
    EXPECT_EQ(m_terminated, 0);

    m_frm->showNormal();
    clickToggle(); // PARAR
    EXPECT_TRUE(m_frm->close());
    EXPECT_EQ(m_terminated, 1);
}

TEST_F(TFrmMainTest, WithoutTrayTheWindowOffersFinalizar)
{
    createOnPort(0);
    auto *finalizar = child<QAbstractButton>("sbtnFinalizar");
    ASSERT_NE(finalizar, nullptr);
    EXPECT_EQ(finalizar->text(), "Finalizar Aplicação");
    m_frm->MinimizarParaBandeja();
    EXPECT_TRUE(m_frm->isMinimized());
    EXPECT_TRUE(m_frm->isVisible());
    finalizar->click();
    EXPECT_EQ(m_terminated, 1);
    EXPECT_FALSE(m_host->isActive());
}

TEST_F(TFrmMainTest, TrayHidesAndRestoresTheWindow)
{
    createOnPort(0, /*tray=*/true);
    auto *tray = m_frm->findChild<QSystemTrayIcon *>("TrayIcon1");
    ASSERT_NE(tray, nullptr);
    EXPECT_EQ(m_frm->findChild<QAbstractButton *>("sbtnFinalizar"), nullptr);

    EXPECT_FALSE(m_frm->close()); // server running: off to the tray
    EXPECT_FALSE(m_frm->isVisible());
    EXPECT_TRUE(tray->isVisible());

    m_frm->RestaurarDaBandeja();
    EXPECT_TRUE(m_frm->isVisible());
    EXPECT_FALSE(tray->isVisible());

    const QList<QAction *> items = child<QMenu>("pmMenu")->actions();
    ASSERT_EQ(items.size(), 3);
    EXPECT_EQ(items[0]->text(), "Restaurar Aplicação");
    EXPECT_TRUE(items[1]->isSeparator());
    EXPECT_EQ(items[2]->text(), "Finalizar Aplicação");
    items[2]->trigger();
    EXPECT_EQ(m_terminated, 1);
    EXPECT_FALSE(m_host->isActive());
}
// Runs fill on the modal dialog the click opens, once it is up.
template <typename Dialog>
bool onModal(QAbstractButton *opener, const std::function<void(Dialog *)> &fill)
{
    bool seen = false;
    QTimer::singleShot(0, [&] {
        if (auto *dialog = qobject_cast<Dialog *>(QApplication::activeModalWidget())) {
            seen = true;
            fill(dialog);
        } else if (QWidget *other = QApplication::activeModalWidget()) {
            other->close();
        }
    });
    opener->click();
    return seen;
}

TEST_F(TFrmMainTest, PortSavedInTheSettingsWindowWaitsForTheNextStart)
{
    // The first start: any free port. The port saved is the one the server holds (no other
    // port is ours without a race); "0" read again at the next start would give another one.
    createOnPort(0);
    const int first = m_host->port();
    ASSERT_NE(first, 0);
    const int starts = m_host->starts;

    ASSERT_TRUE(onModal<TFrmConfigServer>(
        child<QAbstractButton>("SpeedButton1"), [&](TFrmConfigServer *dialog) {
            dialog->findChild<QLineEdit *>("edt_porta")->setText(QString::number(first));
            dialog->findChild<QAbstractButton *>("sbtnSalvar")->click();
        }));
    EXPECT_TRUE(m_folder.read("Config.ini").contains("Server Port=" + QByteArray::number(first)));
    EXPECT_EQ(m_host->starts, starts); // saving restarts nothing
    EXPECT_EQ(text("lSeguro"), QStringLiteral("Seguro : Não - Porta: %1").arg(first));

    clickToggle(); // PARAR: the port is free for the start right after it
    clickToggle(); // ATIVAR
    EXPECT_EQ(m_host->starts, starts + 1);
    EXPECT_EQ(m_host->port(), first);
    EXPECT_EQ(text("lSeguro"), QStringLiteral("Seguro : Não - Porta: %1").arg(first));

    // The SSL button opens its own window; cancelling it changes nothing.
    EXPECT_TRUE(
        onModal<TFrmConfigSSL>(child<QAbstractButton>("sbtn_SSL"), [](TFrmConfigSSL *dialog) {
            dialog->findChild<QAbstractButton *>("sbtnCancelar")->click();
        }));
    EXPECT_EQ(m_host->port(), first);
}
} // namespace

TEST_F(TFrmMainTest, WhatsappLabelTurnsGreenWhenConnectedAndStays)
{
    createOnPort(0);
    EXPECT_EQ(text("lblStatuswhatsapp"), "Whatsapp OFF");
    EXPECT_EQ(colour("lblStatuswhatsapp"),
              m_frm->palette().color(QPalette::Active, QPalette::WindowText));
    RAdivov &engine = m_controller->Inject1();
    engine.Int_OnNotificationCenter(Th_Connected, {}, nullptr);
    EXPECT_EQ(text("lblStatuswhatsapp"), "WhatsApp Conectado");
    EXPECT_EQ(colour("lblStatuswhatsapp"), QColor(0, 128, 0));
    engine.Int_OnNotificationCenter(Th_Disconnected, {}, nullptr);
    EXPECT_EQ(text("lblStatuswhatsapp"), "WhatsApp Conectado");
}

TEST_F(TFrmMainTest, LoggedInEngineClosesTheShownConsoleWindow)
{
    TFrmConsoleWindow::install();
    struct Uninstall
    {
        ~Uninstall() { TConsoleView::Factory::install({}); }
    } uninstall;
    auto page = std::make_shared<engine_test::RecordingBrowser::State>();
    m_controller->Inject1().setBrowserFactory(engine_test::recordingFactory(page));
    createOnPort(0);
    m_controller->AutenticarWhatsapp();
    ASSERT_TRUE(FrmConsole);
    QPointer<TFrmConsoleWindow> window;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *candidate = qobject_cast<TFrmConsoleWindow *>(w))
            window = candidate;
    ASSERT_TRUE(window);
    FrmConsole->Show();
    EXPECT_TRUE(window->isVisible());
    m_controller->Inject1().Int_OnNotificationCenter(Th_Connected, {}, nullptr);
    EXPECT_TRUE(window->isVisible()) << "connected is not yet logged in";
    m_controller->Inject1().Int_OnNotificationCenter(Th_Initialized, {}, nullptr);
    EXPECT_FALSE(window->isVisible());
}
