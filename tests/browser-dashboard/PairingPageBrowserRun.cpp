// Runs a real-browser script against the dashboard pages served with a scripted engine: the
// login page's "link with phone number" without a WhatsApp page behind it.
//
// Copies the application content (templates, www) into a temporary application folder, serves
// the dashboard pages and the pairing-code route on a free port with a fake engine whose
// answers depend on the number asked for (table below), and runs the node script given after
// "--" with GATEWAY_URL in its environment. The exit code is the script's.
#include "app/InstallContent.h"
#include "rest/api/PagesController.h"
#include "rest/api/PairingCodePage.h"
#include "rest/api/RestServer.h"
#include "support/FakeDashboardEngine.h"
#include "util/AppFolder.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>
#include <map>

namespace {

using Outcome = PairingCodeResult::Outcome;

// What the engine answers per number; any other number gets no code in time.
PairingCodeResult scripted(const QString &digits)
{
    static const std::map<QString, PairingCodeResult> answers{
        {"5511900000001", {.outcome = Outcome::Code, .code = "ABCD1234"}},
        {"5511900000002", {.outcome = Outcome::TimedOut}},
        {"5511900000003", {.outcome = Outcome::Busy}},
        {"5511900000004", {.outcome = Outcome::Refused, .reason = "rate-overlimit"}},
    };
    const auto found = answers.find(digits);
    return found != answers.end() ? found->second : PairingCodeResult{.outcome = Outcome::TimedOut};
}

int run(const QString &content, const QString &node, const QStringList &script, int timeoutMs)
{
    QTemporaryDir folder;
    if (!folder.isValid())
        throw std::runtime_error("cannot create the application folder");
    AppFolder::SetPastaAplicacao(folder.path());
    InstallContent::copyMissing(content, folder.path());

    auto engine = std::make_shared<FakeDashboardEngine>();
    engine->status = Server_ConnectingReaderCode;
    engine->setPairingAnswer(scripted);
    auto access = std::make_shared<DashboardAccess>();
    RestServer server;
    auto pages = std::make_shared<PagesController>(engine, access);
    PagesController::install(server.router(), pages);
    PairingCodePage::install(server.router(), pages, engine);
    server.start(ServerHostSettings{0, false, {}, {}, {}});
    if (!server.isActive())
        throw std::runtime_error("the server did not start");

    QProcess browser;
    browser.setProcessChannelMode(QProcess::ForwardedChannels);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("GATEWAY_URL", QStringLiteral("http://127.0.0.1:%1/").arg(server.port()));
    browser.setProcessEnvironment(env);
    browser.start(node, script);
    // This thread is the UI thread the pages hand their engine calls to: keep serving it.
    QElapsedTimer clock;
    clock.start();
    while (!browser.waitForFinished(20) && clock.elapsed() < timeoutMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    const bool finished = browser.state() == QProcess::NotRunning;
    if (!finished) {
        std::fprintf(stderr, "the browser script did not finish within %d s\n", timeoutMs / 1000);
        browser.kill();
        browser.waitForFinished(5000);
    }
    server.stop();
    if (!finished || browser.exitStatus() != QProcess::NormalExit)
        return 1;
    return browser.exitCode();
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription("A browser script against the dashboard with a fake engine");
    parser.addHelpOption();
    parser.addOption({"content", "The application content to serve (assets, www).", "path"});
    parser.addOption({"node", "The node executable.", "path", "node"});
    parser.addOption({"timeout", "Seconds the script may take.", "seconds", "120"});
    parser.addPositionalArgument("script", "The node script and its arguments, after --.");
    parser.process(application);
    if (!parser.isSet("content") || parser.positionalArguments().isEmpty())
        parser.showHelp(2);
    try {
        return run(parser.value("content"), parser.value("node"), parser.positionalArguments(),
                   parser.value("timeout").toInt() * 1000);
    } catch (const std::exception &e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
}
