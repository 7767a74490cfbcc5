// Process start-up: command line, application folder, then the desktop face or headless mode.
#include "app/ApplicationRestart.h"
#include "app/CommandLine.h"
#include "app/InstallContent.h"
#include "app/MainController.h"
#include "app/StopSignals.h"
#include "app/TControllerTasks.h"
#include "app/TVexException.h"
#include "app/TerminalQrCode.h"
#include "browser/TCEFConfig.h"
#include "engine/RAdivov.h"
#include "rest/AttachmentStore.h"
#include "rest/FailedLoginLimiter.h"
#include "rest/HealthController.h"
#include "rest/MainControllerDashboard.h"
#include "rest/MainControllerLink.h"
#include "rest/MetricsController.h"
#include "rest/PagesController.h"
#include "rest/RestApi.h"
#include "rest/RestServer.h"
#include "rest/TokenDashboardLogin.h"
#include "rest/TokenLoginSettings.h"
#include "rest/WebhookController.h"
#include "util/AppFolder.h"
#include "util/ServiceMetrics.h"
#include "util/UiThread.h"
#include "util/UserPrompt.h"
#include "webhook/WebhookService.h"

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

TStatusType engineStatus()
{
    MainController *controller = MainController::instance();
    return controller ? controller->Inject1().Status() : Server_Disconnected;
}

// What /metrics reads of the engine and the webhook queue, through the controller once it
// exists (the webhook queue is made before the server starts and goes after it stops).
MetricsController::Sources metricsSources()
{
    MetricsController::Sources sources;
    sources.engineStatus = engineStatus;
    sources.pendingOperations = []() -> std::size_t {
        MainController *controller = MainController::instance();
        return controller ? controller->Inject1().pendingOperations() : 0;
    };
    sources.webhooks = []() -> std::optional<MetricsController::WebhookDepth> {
        MainController *controller = MainController::instance();
        WebhookService *webhooks = controller ? controller->webhooks() : nullptr;
        if (!webhooks || !webhooks->store().isOpen())
            return std::nullopt;
        const WebhookStore::Depth depth = webhooks->store().depth();
        return MetricsController::WebhookDepth{depth.pending, depth.failed};
    };
    return sources;
}

// RestServPL: the HTTP(S) host; its static root and default page follow PastaAplicacao.
// Without metrics the requests are not counted and /metrics is not served.
std::unique_ptr<ServerHost> createRestServPL(bool metrics)
{
    auto server = std::make_unique<RestServer>();
    // Our own routes beside the WhatsApp ones: the engine is read through the controller once
    // it exists.
    HealthController::install(server->router(), engineStatus);
    if (metrics)
        MetricsController::install(server->router(), metricsSources());
    else
        server->router().requestMetrics().setEnabled(false);
    return server;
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

// The REST API on the controller's server: token login and events. Old uploads left by an
// earlier run go first; a default password, public knowledge, is pointed out.
std::unique_ptr<RestApi> installRestApi(MainController &controller)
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
    auto api = std::make_unique<RestApi>(std::make_shared<MainControllerLink>(controller), settings,
                                         FailedLoginLimiter::shared(), std::move(attachments));
    Router &router = static_cast<RestServer &>(controller.RestServPL()).router();
    api->install(router);
    // The dashboard pages; remote browsers log in with the token login's account.
    PagesController::install(
        router, std::make_shared<PagesController>(
                    std::make_shared<MainControllerDashboard>(),
                    std::make_shared<DashboardAccess>(std::make_shared<TokenDashboardLogin>(
                        api->credentials(), FailedLoginLimiter::shared()))));
    return api;
}

// What both faces share: the controller, its exit path and the stop signals.
struct Shell
{
    StopSignals stopSignals;
    // Outlives the controller, whose destructor stops the server that calls these routes.
    std::unique_ptr<WebhookController> webhookRoutes;
    MainController controller;
    std::unique_ptr<RestApi> restApi = installRestApi(controller);

    explicit Shell(const CommandLine &cl) : controller(createRestServPL(cl.metrics))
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
        QObject::connect(
            &controller, &MainController::terminateRequested, qApp,
            [this] { QCoreApplication::exit(controller.exitCode()); }, Qt::QueuedConnection);
    }

    // FormCreate plus the routes that need what it started.
    void create()
    {
        controller.FormCreate();
        auto *server = dynamic_cast<RestServer *>(&controller.RestServPL());
        if (server && controller.webhooks()) {
            webhookRoutes = std::make_unique<WebhookController>(*controller.webhooks());
            webhookRoutes->registerRoutes(server->router());
        }
    }
};

int runHeadless(int &argc, char **argv, const CommandLine &cl)
{
    QCoreApplication app(argc, argv);
    setUpAppFolder(cl);
    TVexException::instance();
    if (!startBrowserRuntime())
        return 1;
    TerminalQrCode terminalQr; // before the shell: the controller may emit until it is gone
    Shell shell(cl);
    MainController &controller = shell.controller;
    QObject::connect(&controller, &MainController::serverStatusChanged, &controller, [&] {
        UiThread::guarded("status log", [&] { say(controller.statusLine()); });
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
    return app.exec();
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
