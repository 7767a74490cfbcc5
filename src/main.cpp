// Process start-up: command line, application folder, then the desktop face or headless mode.
#include "app/ApplicationRestart.h"
#include "app/CommandLine.h"
#include "app/ErrorLogRetention.h"
#include "app/InstallContent.h"
#include "app/MainController.h"
#include "app/StartupHousekeeping.h"
#include "app/StopSignals.h"
#include "app/TControllerTasks.h"
#include "app/TVexException.h"
#include "app/TerminalQrCode.h"
#include "browser/console/TCEFConfig.h"
#include "engine/RAdivov.h"
#include "rest/MainControllerDashboard.h"
#include "rest/MainControllerLink.h"
#include "rest/api/AttachmentStore.h"
#include "rest/api/GatewayRoutes.h"
#include "rest/api/RestServer.h"
#include "rest/auth/FailedLoginLimiter.h"
#include "rest/auth/TokenLoginSettings.h"
#include "rest/http/HttpServer.h"
#include "rest/http/SpooledFile.h"
#include "util/AppFolder.h"
#include "util/ServiceMetrics.h"
#include "util/UiThread.h"
#include "util/UserPrompt.h"

#include <QCoreApplication>
#include <QDir>
#include <cstdio>
#include <exception>
#include <memory>
#include <optional>
#include <unistd.h>
#include <vector>

#ifdef RZ_WITH_GUI
#include "gui/MessageBoxPrompt.h"
#include "gui/TFrmConfigNetWork.h"
#include "gui/TFrmConsoleWindow.h"
#include "gui/TFrmMain.h"
#include "gui/TFrmQRCodeWindow.h"
#include "gui/WidgetSenderInfo.h"
#include <QApplication>
#include <QSystemTrayIcon>
#endif

namespace {
constexpr const char *kProgram = "revivari-zirizavu";

void say(const QString &text)
{
    std::fprintf(stderr, "%s: %s\n", kProgram, text.toLocal8Bit().constData());
}

// PastaAplicacao: the executable's folder, or --app-dir with the shipped content copied in.
void setUpAppFolder(const CommandLine &cl)
{
    const QString exeDir = QCoreApplication::applicationDirPath();
    if (cl.appDir.isEmpty()) {
        AppFolder::SetPastaAplicacao(exeDir);
        return;
    }
    const QString folder = QDir(cl.appDir).absolutePath();
    InstallContent::copyMissing(exeDir, folder);
    // A release brings its page script; a newer one the operator put there stays.
    if (const QString done = InstallContent::updatePageScript(exeDir, folder); !done.isEmpty())
        say(done);
    AppFolder::SetPastaAplicacao(folder);
}

// The browser runtime settings are read and the browser checked before anything else runs;
// without a usable browser the program ends with the reason.
bool startBrowserRuntime()
{
    if (GlobalCEFApp->StartMainProcess())
        return true;
    say(GlobalCEFApp->startError());
    return false;
}

// Every route on the controller's server, before it starts. Old uploads left by an earlier run
// go first; a default password, public knowledge, is pointed out.
std::unique_ptr<GatewayRoutes> installRoutes(MainController &controller, bool metrics)
{
    const TokenLoginSettings settings = TokenLoginSettings::load();
    if (settings.usesDefaultPassword()) {
        const QString warning = QStringLiteral(
            "the token login still uses the default password, which is public: set your own "
            "\"Senha\" (and \"Usuario\") in [Configuracao Token] of Config.ini");
        say(warning);
        if (UserPrompt::isInteractive())
            UiThread::post([warning] {
                UserPrompt::instance().message(UserPrompt::Kind::Warning,
                                               MainController::TituloAplicacao, warning);
            });
    }
    AttachmentStore attachments(AppFolder::filePath(QStringLiteral("RAdivovAnexos")).toStdString());
    attachments.removeLeftovers();
    // A partial upload of a run that was killed stays nowhere but here, and nobody would ever
    // finish it.
    SpooledFile::removeLeftovers(HttpServer::spoolFolder().toStdString());
    controller.IniciarWebhooks();
    auto routes = std::make_unique<GatewayRoutes>(GatewayRoutes::Sources{
        .engineStatus = [&controller] { return controller.Inject1().Status(); },
        .engineCondition =
            [&controller] {
                return EngineCondition{.recovering = controller.Inject1().RecoveringBrowser(),
                                       .pageLoadError = controller.Inject1().pageLoadError()};
            },
        .whatsapp = std::make_shared<MainControllerLink>(controller),
        .tokenLogin = settings,
        .loginLimiter = &FailedLoginLimiter::shared(),
        .attachments = std::move(attachments),
        .dashboard = std::make_shared<MainControllerDashboard>(),
        .webhooks = controller.webhooks(),
        .pendingOperations = [&controller] { return controller.Inject1().pendingOperations(); },
        .metrics = metrics,
    });
    routes->install(static_cast<RestServer &>(controller.RestServPL()).router());
    return routes;
}

// What both faces share: the controller, its exit path and the stop signals.
struct Shell
{
    StopSignals stopSignals;
    ErrorLogRetention errorLogRetention; // old error log files go now and once a day
    // Outlives the controller, whose destructor stops the server that calls these routes.
    std::unique_ptr<GatewayRoutes> routes;
    MainController controller{std::make_unique<RestServer>()};
    const bool metrics; // --no-metrics: no request counting and no /metrics

    explicit Shell(const CommandLine &cl) : metrics(cl.metrics)
    {
        // Background tasks end (and are waited for) first; the controller then shuts the
        // engine down and stops the server. The browser runtime starts before the controller
        // exists (the engine needs it).
        controller.addExitHook([] { TControllerTasks::EncerrarTasks(); });
        QObject::connect(&stopSignals, &StopSignals::stopRequested, &controller, [this](int signo) {
            UiThread::guarded("stop", [&] {
                say(QStringLiteral("signal %1 received, shutting down").arg(signo));
                controller.FinalizarAplicacao();
            });
        });
        // Not qApp: headless runs a QCoreApplication, which qApp would cast to a QApplication.
        QObject::connect(
            &controller, &MainController::terminateRequested, QCoreApplication::instance(),
            [this] { QCoreApplication::exit(controller.exitCode()); }, Qt::QueuedConnection);
    }

    // The routes, then FormCreate, which starts the server.
    void create()
    {
        routes = installRoutes(controller, metrics);
        controller.FormCreate();
    }
};

int runHeadless(int &argc, char **argv, const CommandLine &cl)
{
    QCoreApplication app(argc, argv);
    setUpAppFolder(cl);
    TVexException::instance();
    StartupHousekeeping::run();
    if (!startBrowserRuntime())
        return 1;
    TerminalQrCode terminalQr; // before the shell: the controller may emit until it is gone
    Shell shell(cl);
    MainController &controller = shell.controller;
    QObject::connect(&controller, &MainController::serverStatusChanged, &controller,
                     [&, shownPort = 0]() mutable {
                         UiThread::guarded("status log", [&] {
                             say(controller.statusLine());
                             // "Server Port=0" lets the system pick the port: this line names
                             // it, once per start, for whoever started the program.
                             const ServerHost &host = controller.RestServPL();
                             const int port = host.isActive() ? host.port() : 0;
                             if (port != 0 && port != shownPort)
                                 say(QStringLiteral("listening on port %1").arg(port));
                             shownPort = port;
                         });
                     });
    // Without a window the WhatsApp label, and each change of the engine status, is a line.
    QObject::connect(&controller, &MainController::whatsappStatusChanged, &controller, [&] {
        UiThread::guarded("whatsapp log", [&] { say(controller.statusWhatsapp()); });
    });
    QObject::connect(&controller, &MainController::engineStatusChanged, &controller,
                     [&, shown = std::optional<TStatusType>()](TStatusType status) mutable {
                         if (shown == status)
                             return;
                         shown = status;
                         UiThread::guarded("engine log",
                                           [&] { say(controller.engineStatusLine()); });
                     });
    // The desktop shows the engine's errors; without a window they would go unseen.
    QObject::connect(&controller, &MainController::engineError, &controller,
                     [](const QString &error, const QString &detail) {
                         UiThread::guarded("engine error log", [&] {
                             say(detail.isEmpty() ? error : error + QStringLiteral(" | ") + detail);
                         });
                     });
    // A pairing code asked for over REST is typed on the phone: without a window, show it here.
    QObject::connect(&controller, &MainController::pairingCodeReceived, &controller,
                     [](const QString &code) {
                         UiThread::guarded("pairing code log", [&] {
                             say(QStringLiteral("pairing code (on the phone: Linked devices > "
                                                "Link with phone number): %1")
                                     .arg(code));
                         });
                     });
    // Without a window the login QR code is drawn on the terminal for the phone to scan.
    if (cl.terminalQr)
        QObject::connect(&controller, &MainController::qrCodeReceived, &controller,
                         [&](const QString &dataUri) {
                             UiThread::guarded("terminal QR code", [&] {
                                 const QString drawing = terminalQr.drawingFor(dataUri);
                                 if (drawing.isEmpty())
                                     return;
                                 say(QStringLiteral("scan this code with WhatsApp on the phone:"));
                                 std::fputs(drawing.toUtf8().constData(), stderr);
                                 std::fflush(stderr);
                             });
                         });
    say(QStringLiteral("%1 - application folder %2")
            .arg(MainController::TituloAplicacao, AppFolder::PastaAplicacao()));
    shell.create();
    // Nothing listening and no window to fix it from: a service that stayed up would look
    // active and never recover, so it ends with status 1 for its manager to see.
    if (controller.serverStatus() != TstatusServer::sAtivo) {
        say(QStringLiteral("the server did not start; exiting with status 1"));
        controller.setExitCode(1);
        controller.FinalizarAplicacao();
    }
    const int code = app.exec();
    TVexException::instance().closeRepeats(); // a count of repeats still open is written
    return code;
}

#ifdef RZ_WITH_GUI
char **g_argv = nullptr;
int g_argc = 0;
QtMessageHandler g_defaultHandler = nullptr;

// The platform plugin reports a display it cannot open as a fatal message; instead of aborting,
// start again headless.
void guiStartHandler(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (type != QtFatalMsg) {
        g_defaultHandler(type, context, message);
        return;
    }
    say(QStringLiteral("the desktop cannot start (%1); running headless")
            .arg(message.section('\n', 0, 0)));
    std::vector<char *> args(g_argv, g_argv + g_argc);
    char headless[] = "--headless";
    args.push_back(headless);
    args.push_back(nullptr);
    ::execv("/proc/self/exe", args.data());
    g_defaultHandler(type, context, message); // exec failed: abort as Qt would
}

bool displayAvailable()
{
    // An explicit platform (offscreen, vnc, ...) needs no display server.
    return qEnvironmentVariableIsSet("QT_QPA_PLATFORM") ||
           !qEnvironmentVariableIsEmpty("DISPLAY") ||
           !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
}

int runDesktop(int &argc, char **argv, const CommandLine &cl)
{
    g_argv = argv;
    g_argc = argc;
    g_defaultHandler = qInstallMessageHandler(guiStartHandler);
    QApplication app(argc, argv);
    qInstallMessageHandler(nullptr);

    QApplication::setApplicationDisplayName(MainController::TituloAplicacao);
    // The window hides in the tray and modal boxes come and go: only the exit path quits.
    QApplication::setQuitOnLastWindowClosed(false);
    setUpAppFolder(cl);
    TVexException::instance();
    StartupHousekeeping::run();
    WidgetSenderInfo::install();
    UserPrompt::install(std::make_unique<MessageBoxPrompt>());
    if (!startBrowserRuntime())
        return 1;
    TFrmQRCodeWindow::install();
    TFrmConfigNetWork::install();
    TFrmConsoleWindow::install();
    Shell shell(cl);
    TFrmMain frmMain(shell.controller, QSystemTrayIcon::isSystemTrayAvailable());
    shell.create();
    frmMain.startMinimised();
    const int code = app.exec();
    TVexException::instance().closeRepeats();
    UserPrompt::install(nullptr);
    return code;
}
#endif

int run(int &argc, char **argv)
{
    ServiceMetrics::instance(); // the uptime of /health and /metrics counts from here
    QStringList args;
    for (int i = 1; i < argc; ++i)
        args << QString::fromLocal8Bit(argv[i]);
    CommandLine cl = CommandLine::parse(args);
    if (!cl.error.isEmpty()) {
        std::fprintf(stderr, "%s: %s\nTry '%s --help'.\n", kProgram,
                     cl.error.toLocal8Bit().constData(), kProgram);
        return 2;
    }
    if (cl.help) {
        std::fputs(CommandLine::usage(QString::fromLatin1(kProgram)).toLocal8Bit().constData(),
                   stdout);
        return 0;
    }
    if (cl.version) {
        std::printf("%s %s\n", kProgram, RZ_VERSION);
        return 0;
    }
    ApplicationRestart::Options restart;
    restart.supervised = ApplicationRestart::supervisedFromEnvironment(cl.supervised);
    ApplicationRestart::setOptions(restart);
    // A supervised gateway has nobody at a window: a browser that fails comes back by itself
    // unless the settings file says otherwise.
    RAdivov::setBrowserRecoveryDefault(restart.supervised);
#ifdef RZ_WITH_GUI
    if (!cl.headless && !displayAvailable()) {
        say(QStringLiteral("no display (DISPLAY and WAYLAND_DISPLAY are unset); running headless"));
        cl.headless = true;
    }
    if (!cl.headless)
        return runDesktop(argc, argv, cl);
#else
    if (!cl.headless)
        say(QStringLiteral("built without the desktop face; running headless"));
#endif
    return runHeadless(argc, argv, cl);
}
} // namespace

int main(int argc, char **argv)
{
    try {
        return run(argc, argv);
    } catch (const std::exception &e) {
        say(QString::fromLocal8Bit(e.what()));
    } catch (...) {
        say(QStringLiteral("unexpected error"));
    }
    return 1;
}
