// Runs a real-browser script against the running gateway and the page simulator.
//
// Starts the WhatsApp Web simulator on 127.0.0.1, prepares a temporary application folder
// whose browser opens the simulator, starts the gateway there (headless, on a free port) and
// runs the node script given after "--" with GATEWAY_URL and SIMULATOR_URL in its environment.
// The exit code is the script's. The gateway is stopped and the folder removed afterwards,
// whatever happened.
#include "support/PageSimulator.h"
#include "support/ReportedPort.h"
#include "support/SimulatorPages.h"

#include "util/AppFolder.h"
#include "util/IniStore.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>

namespace {

// Passes on what the gateway wrote to standard error since the last call, so its pipe never
// fills while the browser script runs.
void forward(QProcess &gateway)
{
    const QByteArray text = gateway.readAllStandardError();
    if (!text.isEmpty())
        std::fwrite(text.constData(), 1, size_t(text.size()), stderr);
}

void stop(QProcess &process, int graceMs)
{
    if (process.state() == QProcess::NotRunning)
        return;
    process.terminate();
    if (!process.waitForFinished(graceMs)) {
        process.kill();
        process.waitForFinished(5000);
    }
}

int run(const QString &app, const QString &node, const QStringList &script, int timeoutMs)
{
    PageSimulator sim;
    QTemporaryDir folder;
    if (!folder.isValid())
        throw std::runtime_error("cannot create the application folder");
    AppFolder::SetPastaAplicacao(folder.path());
    if (!useSimulatorPages(sim))
        throw std::runtime_error("cannot copy the simulator's page script");
    // The gateway binds a free port itself and names it: no other test can take it meanwhile.
    IniStore::writeInteger("Configuracao Server", "Server Port", 0);

    QProcess gateway;
    gateway.setProcessChannelMode(QProcess::ForwardedOutputChannel);
    gateway.setReadChannel(QProcess::StandardError);
    gateway.start(app, {"--headless", "--app-dir", folder.path()});
    QByteArray seen;
    const int port = ReportedPort::waitFor(gateway, seen, 60000);
    std::fwrite(seen.constData(), 1, size_t(seen.size()), stderr);
    if (port == 0) {
        stop(gateway, 15000);
        throw std::runtime_error("the gateway did not start listening");
    }

    QProcess browser;
    browser.setProcessChannelMode(QProcess::ForwardedChannels);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("GATEWAY_URL", QStringLiteral("http://127.0.0.1:%1/").arg(port));
    env.insert("SIMULATOR_URL", sim.url());
    browser.setProcessEnvironment(env);
    browser.start(node, script);
    // The simulator serves on its own thread; this one only waits.
    QElapsedTimer clock;
    clock.start();
    bool finished = false;
    while (!finished && clock.elapsed() < timeoutMs) {
        finished = browser.waitForFinished(100);
        forward(gateway);
    }
    if (!finished)
        std::fprintf(stderr, "the browser script did not finish within %d s\n", timeoutMs / 1000);
    stop(browser, 10000);
    stop(gateway, 30000);
    forward(gateway);
    if (!finished || browser.exitStatus() != QProcess::NormalExit)
        return 1;
    return browser.exitCode();
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription("A browser script against the gateway and the simulator");
    parser.addHelpOption();
    parser.addOption({"app", "The gateway executable.", "path"});
    parser.addOption({"node", "The node executable.", "path", "node"});
    parser.addOption({"timeout", "Seconds the script may take.", "seconds", "240"});
    parser.addPositionalArgument("script", "The node script and its arguments, after --.");
    parser.process(application);
    if (!parser.isSet("app") || parser.positionalArguments().isEmpty()) {
        parser.showHelp(2);
    }
    try {
        return run(parser.value("app"), parser.value("node"), parser.positionalArguments(),
                   parser.value("timeout").toInt() * 1000);
    } catch (const std::exception &e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
}
