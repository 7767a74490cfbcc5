// `make demo`: the gateway against the offline WhatsApp Web simulator.
//
// Starts the simulator on 127.0.0.1, prepares a temporary application folder whose
// "Config.ini" points the browser at it (and holds the simulator's page script), runs the
// gateway there, and lets the person at the terminal play the phone.
#include "support/PageSimulator.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <iostream>
#include <string>
#include <thread>

namespace {

// Where the gateway reads the WhatsApp Web address.
constexpr auto kUrlSection = "Configuracao Navegador";
constexpr auto kUrlKey = "URL WhatsApp";

std::atomic_bool g_stop{false};
// Set while the simulator lives; only read on the main thread.
PageSimulator *g_simulator = nullptr;

void onSignal(int)
{
    g_stop = true;
}

void printHelp(const PageSimulator &sim)
{
    std::printf("Commands (type one and press Enter):\n"
                "  scan                  the phone reads the QR code on the page\n"
                "  logout                the phone ends the session\n"
                "  unread <chat> <text>  an incoming message, e.g. unread 5511911110001 Oi\n"
                "  call <number>         an incoming call\n"
                "  disconnect | connect  the phone loses or regains its connection\n"
                "  state                 what the page shows\n"
                "  quit\n"
                "The same over HTTP: curl -X POST %scontrol/scan\n",
                qPrintable(sim.url()));
}

// Runs one line typed at the terminal; false for quit.
bool runCommand(PageSimulator &sim, const QString &line)
{
    const QString command = line.section(' ', 0, 0, QString::SectionSkipEmpty);
    const QString first = line.section(' ', 1, 1, QString::SectionSkipEmpty);
    const QString rest = line.section(' ', 2, -1, QString::SectionSkipEmpty);
    if (command == "quit")
        return false;
    if (command == "scan")
        std::puts(sim.scan() ? "scanned" : "no QR code is shown");
    else if (command == "logout")
        sim.logout();
    else if (command == "unread" && !first.isEmpty())
        sim.pushUnread(first.contains('@') ? first : first + "@c.us", rest);
    else if (command == "call" && !first.isEmpty())
        sim.pushIncomingCall(first);
    else if (command == "disconnect" || command == "connect")
        sim.pushConnection(command == "connect");
    else if (command == "state")
        std::printf("view: %s, titles: %s\n", qPrintable(sim.view()),
                    qPrintable(sim.titles().join(" | ")));
    else if (!command.isEmpty())
        printHelp(sim);
    std::fflush(stdout);
    return true;
}

bool prepareAppFolder(const QString &folder, const PageSimulator &sim)
{
    QFile ini(folder + "/Config.ini");
    if (!ini.open(QIODevice::WriteOnly))
        return false;
    ini.write(QStringLiteral("[%1]\n%2=%3\n").arg(kUrlSection, kUrlKey, sim.url()).toUtf8());
    return QFile::copy(PageSimulator::defaultRoot() + "/js.abr", folder + "/js.abr");
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription("The gateway against the offline WhatsApp Web simulator");
    parser.addHelpOption();
    parser.addOption({"app", "The gateway executable.", "path", RZ_APP_DIR "/revivari-zirizavu"});
    parser.addOption({"port", "Simulator port (0: any free one).", "port", "0"});
    parser.addOption({"no-gateway", "Only run the simulator."});
    parser.process(app);

    try {
        PageSimulator sim(parser.value("port").toUShort());
        QTemporaryDir folder;
        if (!folder.isValid() || !prepareAppFolder(folder.path(), sim)) {
            std::fprintf(stderr, "cannot prepare an application folder\n");
            return 1;
        }
        std::printf("WhatsApp Web simulator: %s (open it in any browser to watch the page)\n"
                    "Application folder: %s\n",
                    qPrintable(sim.url()), qPrintable(folder.path()));
        printHelp(sim);
        std::fflush(stdout);

        QProcess gateway;
        gateway.setProcessChannelMode(QProcess::ForwardedChannels);
        QObject::connect(&gateway, &QProcess::finished, [](int code) {
            std::printf("the gateway exited (%d); the simulator keeps running, quit to stop\n",
                        code);
            std::fflush(stdout);
        });
        if (!parser.isSet("no-gateway"))
            gateway.start(parser.value("app"), {"--headless", "--app-dir", folder.path()});

        // Typed commands reach the simulator on this thread; end of input leaves it running.
        std::thread([&app] {
            std::string line;
            while (std::getline(std::cin, line)) {
                const QString text = QString::fromStdString(line).trimmed();
                QMetaObject::invokeMethod(&app, [text] {
                    if (g_simulator && !runCommand(*g_simulator, text))
                        QCoreApplication::quit();
                });
            }
        }).detach();
        g_simulator = &sim;

        std::signal(SIGINT, onSignal);
        std::signal(SIGTERM, onSignal);
        QTimer stopCheck;
        QObject::connect(&stopCheck, &QTimer::timeout, [] {
            if (g_stop)
                QCoreApplication::quit();
        });
        stopCheck.start(200);

        const int code = app.exec();
        g_simulator = nullptr;
        if (gateway.state() != QProcess::NotRunning) {
            gateway.terminate();
            if (!gateway.waitForFinished(10000))
                gateway.kill();
        }
        return code;
    } catch (const std::exception &e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
}
