// A small gateway for the restart tests: the app layer's controller (with its WhatsApp engine)
// and HTTP host on the port of "Config.ini", and three routes of its own that stand in for the
// login and logout events (login, state, restart). It takes the gateway's own options.
#include "app/ApplicationRestart.h"
#include "app/CommandLine.h"
#include "app/MainController.h"
#include "app/ReiniciarAplicacao.h"
#include "app/StopSignals.h"
#include "app/TControllerTasks.h"
#include "browser/console/TCEFConfig.h"
#include "browser/devtools/ChromiumProcess.h"
#include "engine/RAdivov.h"
#include "rest/api/RestServer.h"
#include "util/AppFolder.h"
#include "util/UiThread.h"

#include <QCoreApplication>
#include <QDir>
#include <cstdio>
#include <memory>
#include <unistd.h>

namespace {
void say(const QString &line)
{
    std::fprintf(stderr, "restart-probe %d: %s\n", int(::getpid()), qPrintable(line));
}

std::string stateJson(const RAdivov &engine)
{
    return QStringLiteral(R"({"pid":%1,"status":%2,"browsers":%3})")
        .arg(::getpid())
        .arg(int(engine.Status()))
        .arg(ChromiumProcess::processesOf(::getpid()).size())
        .toStdString();
}
} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const CommandLine cl = CommandLine::parse(app.arguments().mid(1));
    if (!cl.error.isEmpty() || cl.appDir.isEmpty()) {
        say(QStringLiteral("usage: restart_probe --app-dir DIR [--headless] [--supervised]"));
        return 2;
    }
    AppFolder::SetPastaAplicacao(QDir(cl.appDir).absolutePath());
    ApplicationRestart::Options options;
    options.supervised = ApplicationRestart::supervisedFromEnvironment(cl.supervised);
    ApplicationRestart::setOptions(options);
    if (!GlobalCEFApp->StartMainProcess()) {
        say(GlobalCEFApp->startError());
        return 1;
    }
    auto host = std::make_unique<RestServer>();
    Router &router = host->router();
    StopSignals stopSignals;
    MainController controller(std::move(host));
    controller.addExitHook([] { TControllerTasks::EncerrarTasks(); });
    QObject::connect(&stopSignals, &StopSignals::stopRequested, &controller, [&](int signo) {
        UiThread::guarded("stop", [&] {
            say(QStringLiteral("signal %1").arg(signo));
            controller.FinalizarAplicacao();
        });
    });
    QObject::connect(
        &controller, &MainController::terminateRequested, &app,
        [&] { QCoreApplication::exit(controller.exitCode()); }, Qt::QueuedConnection);

    router.addRoute("/probe/login", [&](const RestRequest &, RestResponse &response) {
        UiThread::run([&] { controller.AutenticarWhatsapp(); });
        response.body = stateJson(controller.Inject1());
    });
    router.addRoute("/probe/state", [&](const RestRequest &, RestResponse &response) {
        response.body = stateJson(controller.Inject1());
    });
    // What the logout event does: end the tasks, then restart on the UI thread.
    router.addRoute("/probe/restart", [&](const RestRequest &, RestResponse &response) {
        TControllerTasks::EncerrarTasks();
        UiThread::run([] { ReiniciarAplicacao(); });
        response.body = stateJson(controller.Inject1());
    });
    controller.FormCreate();
    say(controller.statusLine());
    if (controller.RestServPL().isActive()) // the gateway's own line, for "Server Port=0"
        say(QStringLiteral("listening on port %1").arg(controller.RestServPL().port()));
    return app.exec();
}
