// The gateway as a service sees it, with the real program and browser: a login page that cannot
// load is reported once and turns /health to 503; SIGHUP stops the gateway in order, leaving no
// browser and no temporary folder.
#include "browser/console/TStatusType.h"
#include "browser/devtools/ChromiumProcess.h"
#include "support/GatewayClient.h"
#include "support/GatewayFolder.h"
#include "support/PageSimulator.h"
#include "support/ProcessWaits.h"
#include "support/ReportedPort.h"
#include "support/TestConstants.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <arpa/inet.h>
#include <csignal>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <nlohmann/json.hpp>
#include <sys/socket.h>
#include <unistd.h>

namespace gateway_honesty {
// The bound for the report of a page that cannot load.
constexpr int kReportMs = 30000;

class GatewayHonestyTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(QFileInfo(kProgram).isExecutable()) << kProgram.toStdString();
        if (!QFileInfo::exists(QStringLiteral("/usr/lib/chromium/chromium")))
            GTEST_SKIP() << "no Chromium";
        ASSERT_TRUE(m_root.isValid());
        m_folder = m_root.filePath("app");
        QDir().mkpath(m_root.filePath("tmp"));
        QDir().mkpath(m_root.filePath("runtime"));
    }
    void TearDown() override
    {
        if (m_gateway.state() != QProcess::NotRunning) {
            m_gateway.kill();
            m_gateway.waitForFinished(kLongWait);
        }
        // Whatever way the gateway ended, none of its browsers outlives the test.
        for (const qint64 browser : ChromiumProcess::processesOf(m_pid))
            ::kill(pid_t(browser), SIGKILL);
    }

    // The headless program with a temporary folder of this test's own, on the port it picked.
    void start(const QStringList &extra = {})
    {
        m_gateway.setProcessEnvironment(GatewayFolder::isolatedEnvironment(m_root.path()));
        m_gateway.setProcessChannelMode(QProcess::MergedChannels);
        m_gateway.start(kProgram, QStringList{"--headless", "--app-dir", m_folder} + extra);
        ASSERT_TRUE(m_gateway.waitForStarted(kLongWait));
        m_pid = m_gateway.processId();
        QByteArray seen;
        m_port = ReportedPort::waitFor(m_gateway, seen, kLongWait);
        m_output = QString::fromLocal8Bit(seen);
        ASSERT_NE(m_port, 0) << m_output.toStdString();
    }

    QString output()
    {
        m_gateway.waitForReadyRead(20);
        m_output += QString::fromLocal8Bit(m_gateway.readAll());
        return m_output;
    }

    nlohmann::json health(int *status)
    {
        const auto reply = HttpTestClient::fetch(m_port, "GET", "/health", {}, {});
        *status = reply.result_int();
        return nlohmann::json::parse(reply.body(), nullptr, false);
    }

    QTemporaryDir m_root;
    QString m_folder;
    int m_port = 0; // "Server Port=0": the program names the port it got
    QProcess m_gateway;
    qint64 m_pid = 0;
    QString m_output;
};

// A loopback port that refuses connections and that nobody else can take meanwhile: bound by
// this test, never listening.
class RefusingPort
{
public:
    RefusingPort() : m_fd(::socket(AF_INET, SOCK_STREAM, 0))
    {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        if (m_fd >= 0 && ::bind(m_fd, reinterpret_cast<sockaddr *>(&address), size) == 0 &&
            ::getsockname(m_fd, reinterpret_cast<sockaddr *>(&address), &size) == 0)
            m_port = ntohs(address.sin_port);
    }
    ~RefusingPort()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    int port() const { return m_port; }

private:
    int m_fd;
    int m_port = 0;
};

QString errorLogText(const QString &folder)
{
    QString text;
    QDirIterator it(folder + "/LogsErro", {"LogErro_*.logErro"}, QDir::Files);
    while (it.hasNext()) {
        QFile f(it.next());
        if (f.open(QIODevice::ReadOnly))
            text += QString::fromLatin1(f.readAll());
    }
    return text;
}

// The page's address refuses connections, as an unreachable WhatsApp Web would.
TEST_F(GatewayHonestyTest, LoginPageThatCannotLoadIsReportedOnceAndHealthSays503)
{
    const RefusingPort refusing;
    ASSERT_GT(refusing.port(), 0);
    ASSERT_TRUE(GatewayFolder::prepare(
        m_folder, 0, QStringLiteral("http://127.0.0.1:%1/").arg(refusing.port())));
    start();
    const GatewayClient client(m_port);
    const std::string token = client.token();
    ASSERT_EQ(client.call("POST", "/wautentication", token).result_int(), 200);

    const QString report = QStringLiteral("Não foi possível carregar o WhatsApp Web");
    EXPECT_TRUE(waitFor([&] { return output().contains(report); }, kReportMs))
        << output().toStdString();
    int status = 0;
    nlohmann::json body = health(&status);
    EXPECT_EQ(status, 503) << body.dump();
    EXPECT_EQ(body.value("status", ""), "error") << body.dump();
    EXPECT_NE(body.value("reason", "").find("ERR_CONNECTION_REFUSED"), std::string::npos)
        << body.dump();
    // The state texts stay as they are: the login is still "connecting" in its own words.
    EXPECT_TRUE(body.contains("whatsapp")) << body.dump();
    // Once, however long it waits; and in the error log.
    waitFor([] { return false; }, 3000);
    EXPECT_EQ(output().count(report), 1) << output().toStdString();
    EXPECT_TRUE(errorLogText(m_folder).contains("ERR_CONNECTION_REFUSED"))
        << errorLogText(m_folder).toStdString();
}

// SIGHUP (a closed terminal, a manager's hang-up) ends the gateway as SIGTERM does.
TEST_F(GatewayHonestyTest, SighupStopsInOrderAndLeavesNoBrowserOrTemporaryFolder)
{
    PageSimulator sim;
    ASSERT_TRUE(GatewayFolder::prepare(m_folder, 0, sim.url()));
    start();
    const GatewayClient client(m_port);
    QString error;
    ASSERT_TRUE(client.logIn(sim, &error)) << error.toStdString() << output().toStdString();
    const qint64 pid = m_gateway.processId();
    const QList<qint64> browsers = ChromiumProcess::processesOf(pid);
    ASSERT_FALSE(browsers.isEmpty()) << "no browser to stop";
    ASSERT_FALSE(QDir(m_root.filePath("tmp"))
                     .entryList({QStringLiteral("rz-browser-*")}, QDir::Dirs)
                     .isEmpty())
        << "the browser has no temporary folder of its own";

    ::kill(pid_t(pid), SIGHUP);
    ASSERT_TRUE(m_gateway.waitForFinished(kLongWait)) << output().toStdString();
    EXPECT_EQ(m_gateway.exitStatus(), QProcess::NormalExit) << output().toStdString();
    EXPECT_EQ(m_gateway.exitCode(), 0) << output().toStdString();
    EXPECT_TRUE(output().contains("signal 1 received")) << output().toStdString();
    EXPECT_TRUE(waitFor([&] { return ChromiumProcess::processesOf(pid).isEmpty(); }, 10000));
    EXPECT_TRUE(QDir(m_root.filePath("tmp"))
                    .entryList({QStringLiteral("rz-browser-*")}, QDir::Dirs)
                    .isEmpty());
}
// A session that ends on its own (here: its browser killed) leaves "RAdivov finalizado. Aguarde
// o fechamento automático...", which never happens: 503 with the reason. Supervised, the
// browser comes back by itself, a login runs again and /health is 200.
TEST_F(GatewayHonestyTest, SessionThatEndedOnItsOwnIs503UnlessSupervisedRecoveryBringsItBack)
{
    for (const bool supervised : {false, true}) {
        SCOPED_TRACE(supervised ? "supervised" : "plain");
        PageSimulator sim;
        ASSERT_TRUE(GatewayFolder::prepare(m_folder, 0, sim.url()));
        start(supervised ? QStringList{"--supervised"} : QStringList{});
        QString error;
        ASSERT_TRUE(GatewayClient(m_port).logIn(sim, &error))
            << error.toStdString() << output().toStdString();
        const QList<qint64> browsers = ChromiumProcess::processesOf(m_pid);
        ASSERT_FALSE(browsers.isEmpty());
        for (const qint64 browser : browsers)
            ::kill(pid_t(browser), SIGKILL);

        int status = 0;
        nlohmann::json body;
        // A browser of its own again, none of the killed ones (supervised); the session over.
        const auto newBrowser = [&] {
            const QList<qint64> now = ChromiumProcess::processesOf(m_pid);
            return !now.isEmpty() && std::none_of(now.begin(), now.end(), [&](qint64 pid) {
                return browsers.contains(pid);
            });
        };
        const bool settled = waitFor(
            [&] {
                body = health(&status);
                // The simulator asks the new browser for a scan again: a login that runs.
                return supervised ? newBrowser() && status == 200 &&
                                        body.value("whatsappStatus", -1) != int(Inject_Destroy)
                                  : body.value("whatsappStatus", -1) == int(Inject_Destroy);
            },
            kLongWait);
        EXPECT_TRUE(settled) << body.dump() << "\n" << output().toStdString();
        if (supervised) {
            EXPECT_EQ(status, 200) << body.dump();
        } else {
            EXPECT_EQ(status, 503) << body.dump();
            EXPECT_EQ(body.value("status", ""), "error");
            EXPECT_NE(body.value("reason", "").find("session ended"), std::string::npos)
                << body.dump();
        }
        ::kill(pid_t(m_pid), SIGTERM);
        ASSERT_TRUE(m_gateway.waitForFinished(kLongWait)) << output().toStdString();
        m_output.clear();
        QDir(m_folder).removeRecursively();
    }
}
} // namespace gateway_honesty
