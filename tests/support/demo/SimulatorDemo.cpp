// `make demo`: the gateway against the offline WhatsApp Web simulator.
//
// Starts the simulator on 127.0.0.1, prepares a temporary application folder whose
// "Config.ini" points the browser at it (and holds the simulator's page script), runs the
// gateway there, and lets the person at the terminal play the phone. Until the gateway's REST
// login exists, the demo drives the WhatsApp engine itself, in this process, on that folder.
#include "support/PageSimulator.h"
#include "support/SimulatorPages.h"

#include "browser/TCEFConfig.h"
#include "engine/RAdivov.h"
#include "model/TResultQRCodeClass.h"
#include "util/AppFolder.h"
#include "util/UiThread.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QJsonDocument>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <iostream>
#include <memory>
#include <string>
#include <thread>

namespace {

std::atomic_bool g_stop{false};
// Set while the simulator lives; only read on the main thread.
PageSimulator *g_simulator = nullptr;
class DemoEngine;
DemoEngine *g_engine = nullptr;

void onSignal(int)
{
    g_stop = true;
}

void printHelp(const PageSimulator &sim)
{
    std::printf("Commands (type one and press Enter):\n"
                "  login                 the engine opens the page and waits for the QR scan\n"
                "  scan                  the phone reads the QR code on the page\n"
                "  send <number> <text>  the engine sends a text, e.g. send 11912345678 Ola\n"
                "                        (area code and number; the engine adds the 55)\n"
                "  logout                the engine logs the account out and closes the page\n"
                "  phone-logout          the phone ends the session\n"
                "  unread <chat> <text>  an incoming message, e.g. unread 5511911110001 Oi\n"
                "  call <number>         an incoming call\n"
                "  disconnect | connect  the phone loses or regains its connection\n"
                "  state                 what the page shows\n"
                "  quit\n"
                "The phone's side over HTTP too: curl -X POST %scontrol/scan\n",
                qPrintable(sim.url()));
}

// The WhatsApp engine of this process, on the demo's application folder. Everything runs on
// the Qt main thread.
class DemoEngine
{
public:
    explicit DemoEngine(PageSimulator &sim) : m_sim(sim) {}

    void login()
    {
        if (!GlobalCEFApp->StartMainProcess()) {
            std::printf("the browser does not start: %s\n", qPrintable(GlobalCEFApp->startError()));
            return;
        }
        if (!m_engine || m_finished)
            create();
        m_engine->FormQrCodeStart(true);
    }

    void send(const QString &number, const QString &text)
    {
        if (!ready())
            return;
        const size_t before = m_sim.calls("sendMessageToID").size();
        m_engine->Send(number, text);
        printCallWhenSeen("sendMessageToID", before);
    }

    void logout()
    {
        if (!ready())
            return;
        m_engine->Logtout();
        m_engine->Disconnect(); // delivers the logout first, then closes the page
        m_finished = true;
    }

private:
    bool ready() const
    {
        if (m_engine && !m_finished)
            return true;
        std::puts("no engine running: type login first");
        return false;
    }

    void create()
    {
        m_engine.reset(); // the finished one, before its successor opens the same profile
        m_engine = std::make_unique<RAdivov>();
        m_finished = false;
        m_lastStatus = -1;
        m_lastQrCode.clear();
        RAdivov &e = *m_engine;
        e.setFormQrCodeType(Ft_None); // no window: the code reaches OnGetQrCode
        e.OnGetQrCode = [this](QObject *, TResultQRCodeClass *qr) {
            if (!qr || qr->AQrCode.isEmpty() || qr->AQrCode == m_lastQrCode)
                return;
            m_lastQrCode = qr->AQrCode;
            say(QStringLiteral("QR code received (%1 bytes)").arg(m_lastQrCode.toUtf8().size()));
        };
        e.OnGetStatus = [this](QObject *) {
            if (const int status = m_engine->Status(); status != m_lastStatus) {
                m_lastStatus = status;
                say("status: " + m_engine->StatusToStr());
            }
        };
        e.OnErroAndWarning = [](QObject *, const QString &error, const QString &detail) {
            say("error: " + error + (detail.isEmpty() ? QString() : " (" + detail + ")"));
        };
    }

    // The engine sends on a later turn of the event loop; polls without blocking it.
    void printCallWhenSeen(const QString &name, size_t before, int triesLeft = 150)
    {
        const auto calls = m_sim.calls(name);
        if (calls.size() > before) {
            const QByteArray args =
                QJsonDocument(calls[before].args).toJson(QJsonDocument::Compact);
            say(QStringLiteral("the page received WAPI.%1(%2)").arg(name, QString::fromUtf8(args)));
        } else if (triesLeft > 0) {
            QTimer::singleShot(200, [this, name, before, triesLeft] {
                printCallWhenSeen(name, before, triesLeft - 1);
            });
        } else {
            say("the page received no " + name + " call");
        }
    }

    static void say(const QString &line)
    {
        std::printf("%s\n", qPrintable(line));
        std::fflush(stdout);
    }

    PageSimulator &m_sim;
    std::unique_ptr<RAdivov> m_engine;
    bool m_finished = false;
    int m_lastStatus = -1;
    QString m_lastQrCode;
};

// Runs one line typed at the terminal; false for quit.
bool runCommand(PageSimulator &sim, DemoEngine &engine, const QString &line)
{
    const QString command = line.section(' ', 0, 0, QString::SectionSkipEmpty);
    const QString first = line.section(' ', 1, 1, QString::SectionSkipEmpty);
    const QString rest = line.section(' ', 2, -1, QString::SectionSkipEmpty);
    if (command == "quit")
        return false;
    if (command == "login")
        engine.login();
    else if (command == "scan")
        std::puts(sim.scan() ? "scanned" : "no QR code is shown");
    else if (command == "send" && !first.isEmpty() && !rest.isEmpty())
        engine.send(first, rest);
    else if (command == "logout")
        engine.logout();
    else if (command == "phone-logout")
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

// The engine of this process and the gateway both use this folder.
bool prepareAppFolder(const QString &folder, const PageSimulator &sim)
{
    AppFolder::SetPastaAplicacao(folder);
    return useSimulatorPages(sim);
}

} // namespace

int main(int argc, char **argv)
{
    // A reader that goes away must not kill the demo before it has cleaned up after itself.
    std::signal(SIGPIPE, SIG_IGN);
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
        DemoEngine engine(sim);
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

        // Typed commands run on this thread (the engine's); end of input leaves everything running.
        std::thread([&app] {
            std::string line;
            while (std::getline(std::cin, line)) {
                const QString text = QString::fromStdString(line).trimmed();
                QMetaObject::invokeMethod(&app, [text] {
                    UiThread::guarded("demo command", [&] {
                        if (g_simulator && g_engine && !runCommand(*g_simulator, *g_engine, text))
                            QCoreApplication::quit();
                    });
                });
            }
        }).detach();
        g_simulator = &sim;
        g_engine = &engine;

        std::signal(SIGINT, onSignal);
        std::signal(SIGTERM, onSignal);
        std::signal(SIGHUP, onSignal);
        QTimer stopCheck;
        QObject::connect(&stopCheck, &QTimer::timeout, [] {
            // Output nobody reads any more (the reader went away) ends the demo in order.
            std::fflush(stdout);
            if (g_stop || std::ferror(stdout))
                QCoreApplication::quit();
        });
        stopCheck.start(200);

        const int code = app.exec();
        g_simulator = nullptr;
        g_engine = nullptr;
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
