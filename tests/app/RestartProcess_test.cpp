// The restart after a logout, end to end: a running gateway (the app layer behind a small probe
// program, logged in to the page simulator through headless Chromium) restarts itself and comes
// back on the same port with an empty browser profile, leaving every other instance alone.
#include "browser/console/TStatusType.h"
#include "browser/devtools/ChromiumProcess.h"
#include "browser/devtools/ProcessTable.h"
#include "support/HttpTestClient.h"
#include "support/PageSimulator.h"
#include "support/ProcessWaits.h"
#include "support/ReportedPort.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <csignal>
#include <gtest/gtest.h>
#include <thread>
#include <utility>

namespace {
const QString kProbe = QStringLiteral(RZ_RESTART_PROBE);
constexpr int kStartMs = 60000;
// The restart must be quick; the bound still leaves room on a loaded machine, and stays below
// the script's 30 s kill bound, so a process that does not end on SIGTERM fails here.
constexpr int kProcessComeBackMs = 20000;

struct State
{
    qint64 pid = 0;
    int status = -1;
    int browsers = 0;
};

// Asks once and turns any exception into nullopt, so callers can poll a port nobody listens on
// yet, or prove that nobody does. The HTTP status is not looked at: any answer that arrives counts
// as a running gateway.
std::optional<State> probeState(int port)
{
    try {
        const auto reply = HttpTestClient::fetch(port, "GET", "/probe/state");
        const QJsonObject o =
            QJsonDocument::fromJson(QByteArray::fromStdString(reply.body())).object();
        // A key missing from the reply reads as 0, not as the struct's -1, because toInteger and
        // toInt fall back to 0.
        return State{o["pid"].toInteger(), o["status"].toInt(), o["browsers"].toInt()};
    } catch (const std::exception &) {
        return std::nullopt;
    }
}

bool processEmptyOrAbsent(const QString &folder)
{
    return !QFileInfo::exists(folder) || QDir(folder).isEmpty(QDir::AllEntries | QDir::Hidden |
                                                              QDir::NoDotAndDotDot | QDir::System);
}

// One gateway (probe) in an application folder of its own.
class Gateway
{
public:
    Gateway(const QString &folder, const PageSimulator &sim, const QString &cacheSetting = {})
        : m_folder(folder), m_simUrl(sim.url()), m_cacheSetting(cacheSetting)
    {
        QDir().mkpath(folder);
        writeIni();
        QFile::copy(PageSimulator::pageScriptPath(), folder + "/js.abr");
    }
    ~Gateway()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(kStartMs);
        }
        endForeignProcess(m_successor);
    }

    // "Config.ini" with m_port: 0 (any free port) for the first start, then the port that
    // start got, so the restart comes back on it.
    void writeIni()
    {
        QFile ini(m_folder + "/Config.ini");
        if (ini.open(QIODevice::WriteOnly)) {
            QString text = QStringLiteral("[Configuracao Server]\r\nServer Port=%1\r\n"
                                          "[Configuracao Navegador]\r\nURL WhatsApp=%2\r\n"
                                          "URL Script=\r\n")
                               .arg(m_port)
                               .arg(m_simUrl);
            if (!m_cacheSetting.isEmpty())
                text += QStringLiteral("[Path Defines]\r\nCache=%1\r\n").arg(m_cacheSetting);
            ini.write(text.toUtf8());
        }
    }

    bool start(const QStringList &extra = {}, const QStringList &environment = {})
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(QStringLiteral("INVOCATION_ID"));
        for (const QString &pair : environment)
            env.insert(pair.section('=', 0, 0), pair.section('=', 1));
        m_process.setProcessEnvironment(env);
        m_process.setProcessChannelMode(QProcess::MergedChannels);
        m_process.start(kProbe, QStringList{"--headless", "--app-dir", m_folder} + extra);
        if (!m_process.waitForStarted(kStartMs))
            return false;
        m_seen.clear();
        m_port = ReportedPort::waitFor(m_process, m_seen, kStartMs);
        if (m_port == 0)
            return false;
        // The restart reads this: it comes back on the port this process holds until it goes.
        writeIni();
        return waitFor([&] { return probeState(m_port).has_value(); }, kStartMs);
    }

    // Opens WhatsApp Web in the browser and lets the phone scan the code.
    bool logIn(PageSimulator &sim)
    {
        try {
            HttpTestClient::fetch(m_port, "POST", "/probe/login");
        } catch (const std::exception &) {
            return false;
        }
        // The scan is tried again until the simulator accepts it, as the page needs time to show
        // its code. Only then is the gateway polled for its own view of the login, so a failure
        // can take up to kStartMs for each half.
        return sim.waitFor([&] { return sim.scan(); }, kStartMs) &&
               waitFor(
                   [&] {
                       const auto s = probeState(m_port);
                       return s && s->status == Inject_Initialized;
                   },
                   kStartMs);
    }

    void adoptSuccessor(qint64 pid) { m_successor = pid; }
    // What the process wrote (including what start read).
    QString output()
    {
        m_seen += m_process.readAll();
        return QString::fromLocal8Bit(std::exchange(m_seen, {}));
    }

    QString m_folder;
    QString m_simUrl, m_cacheSetting;
    int m_port = 0; // 0 until start: the program binds any free port and names it
    QByteArray m_seen;
    QProcess m_process;
    qint64 m_successor = 0;
};

QString processReadText(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// Joins every error log of the folder, in no particular order, since the file names are not known
// to the tests. Latin-1 maps each byte to one character, so no byte can make the decoding fail.
QString errorLogText(const QString &folder)
{
    QString text;
    QDirIterator again(folder + "/LogsErro", {"*.logErro"}, QDir::Files);
    while (again.hasNext()) {
        QFile f(again.next());
        if (f.open(QIODevice::ReadOnly))
            text += QString::fromLatin1(f.readAll());
    }
    return text;
}

class RestartProcessTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(QFileInfo(kProbe).isExecutable()) << kProbe.toStdString();
        ASSERT_TRUE(m_root.isValid());
    }
    QString folder(const QString &name) const { return m_root.path() + '/' + name; }

    // Gateways are locals of the test bodies, so their destructors end the processes before the
    // simulator and the temporary folder go away.
    PageSimulator m_sim;
    QTemporaryDir m_root;
};
} // namespace

TEST_F(RestartProcessTest, LoggedInGatewayComesBackOnItsPortWithAnEmptyProfile)
{
    // A folder name that a careless script would split, expand or cut short.
    Gateway gw(folder("gate way 'it's' $HOME `x`"), m_sim);
    Gateway other(folder("other"), m_sim);
    ASSERT_TRUE(gw.start()) << gw.output().toStdString();
    ASSERT_TRUE(other.start()) << other.output().toStdString();
    ASSERT_TRUE(gw.logIn(m_sim)) << gw.output().toStdString();
    const QString profile = gw.m_folder + "/cache";
    ASSERT_FALSE(processEmptyOrAbsent(profile));
    const State before = *probeState(gw.m_port);
    ASSERT_GT(before.browsers, 0);

    // Two logouts at once: the second must not start a second restart.
    std::thread second([&] {
        try {
            HttpTestClient::fetch(gw.m_port, "POST", "/probe/restart");
        } catch (const std::exception &) {
            // the process may be gone before it answers
        }
    });
    const auto reply = HttpTestClient::fetch(gw.m_port, "POST", "/probe/restart");
    second.join();
    EXPECT_EQ(reply.result_int(), 200);

    ASSERT_TRUE(gw.m_process.waitForFinished(kStartMs)) << "the old process was not ended";
    const QString oldOutput = gw.output();
    EXPECT_EQ(gw.m_process.exitStatus(), QProcess::NormalExit) << oldOutput.toStdString();
    EXPECT_EQ(gw.m_process.exitCode(), 0) << oldOutput.toStdString(); // SIGTERM: orderly exit
    std::optional<State> after;
    const bool back = waitFor(
        [&] {
            after = probeState(gw.m_port);
            return after && after->pid != before.pid;
        },
        kProcessComeBackMs);
    if (after)
        gw.adoptSuccessor(after->pid);
    ASSERT_TRUE(back) << oldOutput.toStdString()
                      << processReadText(gw.m_folder + "/reiniciar.log").toStdString();

    EXPECT_TRUE(processEmptyOrAbsent(profile));
    EXPECT_EQ(after->status, Server_Disconnected); // the new engine waits for the next login
    EXPECT_TRUE(ChromiumProcess::processesOf(before.pid).isEmpty());
    EXPECT_EQ(other.m_process.state(), QProcess::Running);
    const auto otherState = probeState(other.m_port);
    ASSERT_TRUE(otherState);
    EXPECT_EQ(otherState->pid, other.m_process.processId());
    // The script deletes itself after giving the program time to start.
    EXPECT_TRUE(waitFor([&] { return !QFileInfo::exists(gw.m_folder + "/reiniciar.sh"); },
                        kProcessComeBackMs));
    const QString log = processReadText(gw.m_folder + "/reiniciar.log");
    EXPECT_EQ(log.count("reiniciando o processo"), 1) << log.toStdString();
    EXPECT_EQ(log.count("novo processo"), 1) << log.toStdString();
    // The old standard error was no terminal: the new one goes to a file of the folder.
    EXPECT_TRUE(waitFor(
        [&] { return processReadText(gw.m_folder + "/servidor.log").contains("Servidor On-line"); },
        kProcessComeBackMs));
}

TEST_F(RestartProcessTest, SupervisedGatewayDeletesItsProfileAndExitsForItsManager)
{
    Gateway gw(folder("supervised"), m_sim);
    ASSERT_TRUE(gw.start({"--supervised"})) << gw.output().toStdString();
    ASSERT_TRUE(gw.logIn(m_sim)) << gw.output().toStdString();
    const QString profile = gw.m_folder + "/cache";
    ASSERT_FALSE(processEmptyOrAbsent(profile));
    const State before = *probeState(gw.m_port);

    const auto reply = HttpTestClient::fetch(gw.m_port, "POST", "/probe/restart");
    EXPECT_EQ(reply.result_int(), 200);
    ASSERT_TRUE(gw.m_process.waitForFinished(kStartMs));
    const QString output = gw.output();
    EXPECT_EQ(gw.m_process.exitStatus(), QProcess::NormalExit) << output.toStdString();
    EXPECT_EQ(gw.m_process.exitCode(), 75) << output.toStdString();
    EXPECT_FALSE(QFileInfo::exists(profile));
    EXPECT_TRUE(ChromiumProcess::processesOf(before.pid).isEmpty());
    EXPECT_FALSE(QFileInfo::exists(gw.m_folder + "/reiniciar.sh"));
    EXPECT_FALSE(probeState(gw.m_port).has_value()); // nothing restarted behind the manager
}

TEST_F(RestartProcessTest, RefusedProfileIsKeptAndTheRestartStillHappens)
{
    struct Case
    {
        const char *name;
        QStringList extra, environment;
        int exitCode;
    };
    const Case cases[] = {
        {"detached", {}, {}, 0},
        {"supervised through INVOCATION_ID", {}, {"INVOCATION_ID=0123456789abcdef"}, 75},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString outside = folder(QStringLiteral("outside %1").arg(c.exitCode));
        QDir().mkpath(outside + "/Default");
        QFile(outside + "/Default/keep").open(QIODevice::WriteOnly);
        Gateway gw(folder(QStringLiteral("refusing %1").arg(c.exitCode)), m_sim, outside);
        ASSERT_TRUE(gw.start(c.extra, c.environment)) << gw.output().toStdString();
        const State before = *probeState(gw.m_port);

        HttpTestClient::fetch(gw.m_port, "POST", "/probe/restart");
        ASSERT_TRUE(gw.m_process.waitForFinished(kStartMs));
        EXPECT_EQ(gw.m_process.exitCode(), c.exitCode) << gw.output().toStdString();
        if (c.exitCode == 0) {
            std::optional<State> after;
            EXPECT_TRUE(waitFor(
                [&] {
                    after = probeState(gw.m_port);
                    return after && after->pid != before.pid;
                },
                kProcessComeBackMs));
            if (after)
                gw.adoptSuccessor(after->pid);
        }
        EXPECT_TRUE(QFileInfo::exists(outside + "/Default/keep"));
        EXPECT_TRUE(errorLogText(gw.m_folder).contains(outside))
            << errorLogText(gw.m_folder).toStdString();
    }
}
