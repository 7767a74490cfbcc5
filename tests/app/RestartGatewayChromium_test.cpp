// The restart after a REST logout with the real program: a headless gateway logged in to the
// page simulator through its REST login is logged out with wlogout and comes back, by its
// restart script, on the same port with the same command line and an empty browser profile;
// supervised, it exits for its service manager instead.
#include "browser/devtools/ChromiumProcess.h"
#include "browser/devtools/ProcessTable.h"
#include "support/GatewayClient.h"
#include "support/GatewayFolder.h"
#include "support/PageSimulator.h"
#include "support/ProcessWaits.h"
#include "support/ReportedPort.h"
#include "support/TestConstants.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <csignal>
#include <functional>
#include <gtest/gtest.h>
#include <utility>

namespace {
// Beyond the script's 1 s grace and the program's start; below its 30 s kill bound, so a
// process that does not end on SIGTERM fails here.
constexpr int kComeBackMs = 25000;

QByteArray commandLineOf(qint64 pid)
{
    QFile file(QStringLiteral("/proc/%1/cmdline").arg(pid));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool alive(qint64 pid)
{
    const auto entry = ProcessTable::entry(pid);
    return entry && entry->state != 'Z';
}

// Live processes other than `except` started with exactly this command line.
QList<qint64> processesWithCommandLine(const QByteArray &commandLine, qint64 except)
{
    QList<qint64> found;
    for (const qint64 pid : ProcessTable::pids())
        if (pid != except && alive(pid) && commandLineOf(pid) == commandLine)
            found << pid;
    return found;
}

bool emptyOrAbsent(const QString &folder)
{
    return !QFileInfo::exists(folder) ||
           QDir(folder).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
}

QString readText(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

class RestartGatewayTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(QFileInfo(kProgram).isExecutable()) << kProgram.toStdString();
        if (!QFileInfo::exists(QStringLiteral("/usr/lib/chromium/chromium")))
            GTEST_SKIP() << "no Chromium";
        ASSERT_TRUE(m_root.isValid());
        // A blank in the folder: the script quotes every path.
        m_folder = m_root.filePath("gate way");
        ASSERT_TRUE(GatewayFolder::prepare(m_folder, m_port, m_sim.url()));
    }
    void TearDown() override
    {
        if (m_gateway.state() != QProcess::NotRunning) {
            m_gateway.kill();
            m_gateway.waitForFinished(kLongWait);
        }
        for (const qint64 browser : ChromiumProcess::processesOf(m_oldPid))
            ::kill(pid_t(browser), SIGKILL);
        endForeignProcess(m_successor);
    }

    // The program, logged in over REST (the phone scans the page's code); its token.
    std::string startLoggedIn(const QStringList &extra)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("XDG_CONFIG_HOME", m_root.filePath("config"));
        // The browser's sound client keeps its files there instead of a folder in /tmp.
        QDir().mkpath(m_root.filePath("runtime"));
        env.insert("XDG_RUNTIME_DIR", m_root.filePath("runtime"));
        env.remove("INVOCATION_ID");
        m_gateway.setProcessEnvironment(env);
        m_gateway.setProcessChannelMode(QProcess::MergedChannels);
        m_gateway.start(kProgram, QStringList{"--headless", "--app-dir", m_folder} + extra);
        m_oldPid = m_gateway.waitForStarted(kLongWait) ? m_gateway.processId() : 0;
        // The first start binds any free port; the restart comes back on the one it got.
        m_port = m_oldPid ? ReportedPort::waitFor(m_gateway, m_seen, kLongWait) : 0;
        if (m_port == 0 || !GatewayFolder::setPort(m_folder, m_port)) {
            ADD_FAILURE() << "the gateway did not listen\n" << output();
            return {};
        }
        const GatewayClient client(m_port);
        std::string token;
        QString error;
        const bool listening = waitFor(
            [&] {
                try {
                    token = client.token();
                    return true;
                } catch (const std::exception &) {
                    return m_gateway.state() == QProcess::NotRunning;
                }
            },
            kLongWait);
        if (!listening || token.empty() || !client.logIn(m_sim, &error))
            ADD_FAILURE() << "no logged-in gateway: " << error.toStdString() << "\n" << output();
        return token;
    }

    std::string output()
    {
        m_seen += m_gateway.readAll();
        return QString::fromLocal8Bit(std::exchange(m_seen, {})).toStdString();
    }

    PageSimulator m_sim;
    QTemporaryDir m_root;
    QString m_folder;
    int m_port = 0; // "Server Port=0" until the first start named its port
    QByteArray m_seen;
    QProcess m_gateway;
    qint64 m_oldPid = 0;
    qint64 m_successor = 0;
};
} // namespace

TEST_F(RestartGatewayTest, LogoutRestartsTheProgramOnItsPortWithAnEmptyProfile)
{
    const std::string token = startLoggedIn({});
    ASSERT_FALSE(HasFailure());
    const QString profile = m_folder + "/cache";
    ASSERT_FALSE(emptyOrAbsent(profile));
    ASSERT_FALSE(ChromiumProcess::processesOf(m_oldPid).isEmpty());
    const QByteArray commandLine = commandLineOf(m_oldPid);

    const auto reply = GatewayClient(m_port).call("POST", "/wlogout", token);
    EXPECT_EQ(reply.result_int(), 200);
    EXPECT_NE(reply.body().find("processo de Logout iniciado com sucesso."), std::string::npos)
        << reply.body();

    ASSERT_TRUE(m_gateway.waitForFinished(kComeBackMs)) << "the old process was not ended";
    const std::string oldOutput = output();
    EXPECT_EQ(m_gateway.exitStatus(), QProcess::NormalExit) << oldOutput;
    EXPECT_EQ(m_gateway.exitCode(), 0) << oldOutput; // SIGTERM: the orderly exit
    const bool back = waitFor(
        [&] {
            const auto found = processesWithCommandLine(commandLine, m_oldPid);
            m_successor = found.value(0);
            if (m_successor == 0)
                return false;
            try {
                return HttpTestClient::fetch(m_port, "GET", "/health").result_int() == 200;
            } catch (const std::exception &) {
                return false;
            }
        },
        kComeBackMs);
    ASSERT_TRUE(back) << oldOutput << readText(m_folder + "/reiniciar.log").toStdString();

    // Its working folder too; no browser before the next login, the old profile gone.
    EXPECT_EQ(QFileInfo(QStringLiteral("/proc/%1/cwd").arg(m_successor)).symLinkTarget(),
              QDir::currentPath());
    EXPECT_TRUE(emptyOrAbsent(profile));
    EXPECT_TRUE(ChromiumProcess::processesOf(m_oldPid).isEmpty());
    const auto health = HttpTestClient::fetch(m_port, "GET", "/health");
    EXPECT_NE(health.body().find(R"("browserRunning":false)"), std::string::npos) << health.body();
    // The same token login works against the new process.
    EXPECT_EQ(GatewayClient(m_port).call("GET", "/wqrcode", token).result_int(), 200);
    // The script ran once and deleted itself after giving the program time to start.
    EXPECT_TRUE(
        waitFor([&] { return !QFileInfo::exists(m_folder + "/reiniciar.sh"); }, kComeBackMs));
    const QString log = readText(m_folder + "/reiniciar.log");
    EXPECT_EQ(log.count("novo processo"), 1) << log.toStdString();
    EXPECT_TRUE(alive(m_successor));
}

TEST_F(RestartGatewayTest, SupervisedLogoutExitsWithStatus75AndAnEmptyProfile)
{
    const std::string token = startLoggedIn({"--supervised"});
    ASSERT_FALSE(HasFailure());
    const QString profile = m_folder + "/cache";
    ASSERT_FALSE(emptyOrAbsent(profile));
    const QByteArray commandLine = commandLineOf(m_oldPid);

    const auto reply = GatewayClient(m_port).call("POST", "/wlogout", token);
    EXPECT_NE(reply.body().find("processo de Logout iniciado com sucesso."), std::string::npos)
        << reply.body();
    ASSERT_TRUE(m_gateway.waitForFinished(kComeBackMs));
    const std::string out = output();
    EXPECT_EQ(m_gateway.exitStatus(), QProcess::NormalExit) << out;
    EXPECT_EQ(m_gateway.exitCode(), 75) << out;
    EXPECT_FALSE(QFileInfo::exists(profile));
    EXPECT_TRUE(ChromiumProcess::processesOf(m_oldPid).isEmpty());
    EXPECT_FALSE(QFileInfo::exists(m_folder + "/reiniciar.sh"));
    // Nothing restarted behind the manager's back.
    QThread::msleep(1500);
    EXPECT_TRUE(processesWithCommandLine(commandLine, m_oldPid).isEmpty());
}
