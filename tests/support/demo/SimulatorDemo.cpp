// `make demo`: the gateway against the offline WhatsApp Web simulator, over REST.
//
// Starts the simulator on 127.0.0.1, prepares a temporary application folder whose
// "Config.ini" points the browser at it (and holds the simulator's page script), runs the
// gateway program there on a free port, and prints ready-to-paste curl commands for every REST
// event with the real port and a fresh token. The person at the terminal plays the phone.
// Quit, end of input, Ctrl-C, SIGTERM, SIGHUP or a reader that goes away (closed standard
// output) stop the gateway and its browser and remove the temporary folder.
//
// `--logged-in --print-env` is the same for scripts (benchmarks): it logs in over REST, prints
// NAME=value lines (port, token, ...) and runs until its standard input closes.
#include "support/GatewayClient.h"
#include "support/PageSimulator.h"
#include "support/SimulatorPages.h"
#include "support/demo/CurlCommands.h"
#include "support/demo/DemoGateway.h"

#include "util/AppFolder.h"
#include "util/IniStore.h"
#include "util/UiThread.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMap>
#include <QSocketNotifier>
#include <QTemporaryDir>
#include <QTimer>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <memory>
#include <poll.h>
#include <unistd.h>

namespace {

std::atomic_bool g_stop{false};

void onSignal(int)
{
    g_stop = true;
}

void say(const QString &line)
{
    std::printf("%s\n", line.toUtf8().constData());
    std::fflush(stdout);
}

struct Demo
{
    PageSimulator &sim;
    DemoGateway *gateway = nullptr; // none with --no-gateway
    QString sampleFile;
    size_t callsSeen = 0;
    bool watchCalls = true;
};

void printHelp(const Demo &demo)
{
    say(QStringLiteral(
            "Commands (type one and press Enter); you play the phone:\n"
            "  scan                  the phone reads the QR code the page shows\n"
            "  pair <code>           the phone takes the pairing code the page asked for\n"
            "  unread <chat> <text>  an incoming message, e.g. unread 5511911110001 Oi\n"
            "  call <number>         an incoming call\n"
            "  disconnect | connect  the phone loses or regains its connection\n"
            "  phone-logout          the phone ends the session\n"
            "  state                 what the page shows\n"
            "  calls                 how many calls of each kind reached the page's internals\n"
            "  token                 the curl commands again, with a fresh token\n"
            "  quit                  (or Ctrl-C, or end of input) stops everything\n"
            "The phone's side over HTTP too: curl -X POST %1control/scan")
            .arg(demo.sim.url()));
}

void printCurlCommands(const Demo &demo)
{
    if (!demo.gateway)
        return;
    CurlCommands curl;
    curl.port = demo.gateway->port();
    curl.user = QString::fromStdString(GatewayClient::kUser);
    curl.password = QString::fromStdString(GatewayClient::kPassword);
    curl.sampleFile = demo.sampleFile;
    curl.number = QStringLiteral("11912345678");
    try {
        curl.token = QString::fromStdString(GatewayClient(curl.port).token());
    } catch (const std::exception &e) {
        say(QStringLiteral("no token: %1").arg(QString::fromLocal8Bit(e.what())));
        return;
    }
    say(QStringLiteral("REST events (paste into another terminal):"));
    for (const QString &line : curl.lines())
        say("  " + line);
}

void printCallCounts(const PageSimulator &sim)
{
    QMap<QString, int> counts;
    for (const auto &call : sim.calls())
        ++counts[call.name];
    QStringList parts;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        parts << it.key() + ' ' + QString::number(it.value());
    say("calls: " + (parts.isEmpty() ? QStringLiteral("none") : parts.join(", ")));
}

// What the page was asked to send, as it arrives.
void reportNewCalls(Demo &demo)
{
    const auto calls = demo.sim.calls();
    for (size_t i = demo.callsSeen; i < calls.size(); ++i) {
        if (!calls[i].name.startsWith(QLatin1String("send")))
            continue;
        QJsonArray args;
        for (const QJsonValue &arg : calls[i].args) {
            const QString text = arg.toString();
            args
                << (text.size() > 60
                        ? QStringLiteral("%1...(%2 characters)").arg(text.left(40)).arg(text.size())
                        : arg);
        }
        say(QStringLiteral("reached the page: %1(%2)")
                .arg(calls[i].name,
                     QString::fromUtf8(QJsonDocument(args).toJson(QJsonDocument::Compact))));
    }
    demo.callsSeen = calls.size();
}

// Runs one line typed at the terminal; false for quit.
bool runCommand(Demo &demo, const QString &line)
{
    PageSimulator &sim = demo.sim;
    const QString command = line.section(' ', 0, 0, QString::SectionSkipEmpty);
    const QString first = line.section(' ', 1, 1, QString::SectionSkipEmpty);
    const QString rest = line.section(' ', 2, -1, QString::SectionSkipEmpty);
    if (command == "quit")
        return false;
    if (command == "scan")
        say(sim.scan() ? "scanned" : "no QR code is shown (ask for one with wautentication)");
    else if (command == "pair")
        say(sim.pair(first.toUpper().remove('-'))
                ? "code accepted"
                : QStringLiteral("the page asked for no such code (it asked for: %1)")
                      .arg(sim.pairingCode().isEmpty() ? QStringLiteral("none")
                                                       : sim.pairingCode()));
    else if (command == "phone-logout")
        sim.logout();
    else if (command == "unread" && !first.isEmpty())
        sim.pushUnread(first.contains('@') ? first : first + "@c.us", rest);
    else if (command == "call" && !first.isEmpty())
        sim.pushIncomingCall(first);
    else if (command == "disconnect" || command == "connect")
        sim.pushConnection(command == "connect");
    else if (command == "state")
        say(QStringLiteral("view: %1, titles: %2").arg(sim.view(), sim.titles().join(" | ")));
    else if (command == "calls")
        printCallCounts(sim);
    else if (command == "token")
        printCurlCommands(demo);
    else if (!command.isEmpty())
        printHelp(demo);
    return true;
}

// Whether standard output still has a reader: a pipe whose reader is gone polls as an error.
bool outputGone()
{
    pollfd out{STDOUT_FILENO, POLLOUT, 0};
    return ::poll(&out, 1, 0) > 0 && (out.revents & (POLLERR | POLLHUP | POLLNVAL));
}

// Lines from standard input; its end quits.
void readInput(Demo &demo, QByteArray &pending)
{
    char buffer[4096];
    const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
    if (n < 0 && (errno == EAGAIN || errno == EINTR))
        return;
    if (n <= 0) {
        QCoreApplication::quit();
        return;
    }
    pending.append(buffer, n);
    if (pending.size() > 65536 && !pending.contains('\n'))
        pending.clear(); // no command is that long
    for (qsizetype end; (end = pending.indexOf('\n')) >= 0;) {
        const QString line = QString::fromUtf8(pending.left(end)).trimmed();
        pending.remove(0, end + 1);
        if (!runCommand(demo, line)) {
            QCoreApplication::quit();
            return;
        }
    }
}

// The temporary folder (private to this user): "app" (the application folder), "config" and
// "runtime" (the gateway's own), and a sample picture.
bool prepareFolder(const QTemporaryDir &root, const PageSimulator &sim, int gatewayPort)
{
    const QString app = root.filePath("app");
    if (!QDir().mkpath(app) || !QDir().mkpath(root.filePath("config")) ||
        !QDir().mkpath(root.filePath("runtime")))
        return false;
    AppFolder::SetPastaAplicacao(app);
    IniStore::writeInteger("Configuracao Server", "Server Port", gatewayPort);
    QFile sample(root.filePath("demo.png"));
    return useSimulatorPages(sim) && sample.open(QIODevice::WriteOnly) &&
           sample.write(CurlCommands::samplePng()) > 0;
}

void printEnvironment(const Demo &demo, const QTemporaryDir &root)
{
    const int port = demo.gateway->port();
    say(QStringLiteral("GATEWAY_URL=http://127.0.0.1:%1/").arg(port));
    say(QStringLiteral("GATEWAY_PORT=%1").arg(port));
    say(QStringLiteral("GATEWAY_PID=%1").arg(demo.gateway->pid()));
    say("TOKEN=" + QString::fromStdString(GatewayClient(port).token()));
    say("SIMULATOR_URL=" + demo.sim.url());
    say("APP_DIR=" + root.filePath("app"));
    say(QStringLiteral("READY=1"));
}

int run(QCoreApplication &app, const QCommandLineParser &parser)
{
    const bool printEnv = parser.isSet("print-env");
    const bool withGateway = !parser.isSet("no-gateway");
    PageSimulator sim(parser.value("port").toUShort());
    QTemporaryDir root(QDir::tempPath() + "/revivari-demo-XXXXXX");
    // 0: the gateway binds any free port itself and names it (no probe another process could
    // race); the port it got is then written to "Config.ini", so a restart comes back on it.
    const int gatewayPort = parser.isSet("gateway-port") ? parser.value("gateway-port").toInt() : 0;
    if (!root.isValid() || !prepareFolder(root, sim, gatewayPort)) {
        std::fprintf(stderr, "cannot prepare an application folder\n");
        return 1;
    }
    Demo demo{sim, nullptr, root.filePath("demo.png")};
    demo.watchCalls = !printEnv; // a benchmark sends thousands
    std::unique_ptr<DemoGateway> gateway;
    if (withGateway) {
        gateway = std::make_unique<DemoGateway>(parser.value("app"), root.filePath("app"),
                                                root.path(), gatewayPort);
        gateway->onEvent = [](const QString &line) { say(line); };
        gateway->onGone = [printEnv](int) {
            if (printEnv) // nothing left to measure
                QCoreApplication::exit(1);
        };
        QString error;
        if (!gateway->start(&error)) {
            std::fprintf(stderr, "%s\n", qPrintable(error));
            return 1;
        }
        demo.gateway = gateway.get();
        IniStore::writeInteger("Configuracao Server", "Server Port", gateway->port());
        if (parser.isSet("logged-in") &&
            !GatewayClient(gateway->port()).logIn(sim, &error, [] { return g_stop.load(); })) {
            std::fprintf(stderr, "the login failed: %s\n", qPrintable(error));
            return 1;
        }
    }
    if (printEnv && demo.gateway) {
        printEnvironment(demo, root);
    } else {
        say(QStringLiteral("WhatsApp Web simulator: %1 (open it in any browser to watch the page)")
                .arg(sim.url()));
        say("Application folder: " + root.filePath("app"));
        if (demo.gateway)
            say(QStringLiteral("Gateway: http://127.0.0.1:%1/ (process %2)")
                    .arg(demo.gateway->port())
                    .arg(demo.gateway->pid()));
        printCurlCommands(demo);
        printHelp(demo);
    }

    QByteArray pending;
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated,
                     [&] { UiThread::guarded("demo input", [&] { readInput(demo, pending); }); });
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        UiThread::guarded("demo watch", [&] {
            if (g_stop || outputGone())
                QCoreApplication::quit();
            else if (demo.watchCalls)
                reportNewCalls(demo);
        });
    });
    watch.start(200);
    const int code = app.exec();
    if (gateway)
        gateway->stop(); // before the folder goes
    return code;
}

} // namespace

int main(int argc, char **argv)
{
    // A reader that goes away must not kill the demo before it has cleaned up after itself.
    std::signal(SIGPIPE, SIG_IGN);
    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);
    std::signal(SIGHUP, onSignal);
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription("The gateway against the offline WhatsApp Web simulator");
    parser.addHelpOption();
    parser.addOption({"app", "The gateway executable.", "path", RZ_APP_DIR "/revivari-zirizavu"});
    parser.addOption({"port", "Simulator port (0: any free one).", "port", "0"});
    parser.addOption({"gateway-port", "Gateway port (default: any free one).", "port"});
    parser.addOption({"no-gateway", "Only run the simulator."});
    parser.addOption({"logged-in", "Log the gateway in (REST login and the phone's scan)."});
    parser.addOption({"print-env", "Print NAME=value lines (port, token, ...) for scripts."});
    parser.process(app);
    try {
        return run(app, parser);
    } catch (const std::exception &e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
}
