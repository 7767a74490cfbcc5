// The real program killed with SIGKILL in the middle of a burst of incoming messages: a headless
// gateway logged in to the page simulator, with a webhook target for "mensagem", is killed (and
// its browser with it) while 1,000 unread messages arrive, then started again on the same
// folder. Every one of the 1,000 reaches the receiver at least once.
//
// Each message comes from a chat of its own. WhatsApp marks a whole chat read, so a second
// message that reached the page just before the bot marked its chat read, and was still on its
// way to the gateway at the kill, is gone with any gateway; one message a chat leaves only
// the losses the gateway itself could cause.
#include "browser/devtools/ChromiumProcess.h"
#include "browser/devtools/ProcessTable.h"
#include "support/GatewayClient.h"
#include "support/GatewayFolder.h"
#include "support/PageSimulator.h"
#include "support/ProcessWaits.h"
#include "support/ReportedPort.h"
#include "support/TestConstants.h"
#include "support/WebhookReceiver.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>
#include <QThread>

#include <atomic>
#include <csignal>
#include <gtest/gtest.h>
#include <thread>
#include <utility>

namespace {
constexpr int kMessages = 1000;

QString chatOf(int i)
{
    return QStringLiteral("55119%1@c.us").arg(11110000 + i);
}

QString bodyOf(int i)
{
    return QStringLiteral("rajada %1").arg(i, 4, 10, QChar('0'));
}

class WebhookCrashAlone : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(QFileInfo(kProgram).isExecutable()) << kProgram.toStdString();
        if (!QFileInfo::exists(QStringLiteral("/usr/lib/chromium/chromium")))
            GTEST_SKIP() << "no Chromium";
        ASSERT_TRUE(m_root.isValid());
        m_receiver.start();
        m_folder = m_root.filePath("gateway");
        ASSERT_TRUE(GatewayFolder::prepare(
            m_folder, m_port, m_sim.url(),
            QStringLiteral("[Configuracao Webhook]\r\nURL=%1\r\nEventos=mensagem\r\n")
                .arg(QString::fromStdString(m_receiver.url()))));
    }
    void TearDown() override
    {
        m_stopPushing = true;
        if (m_pusher.joinable())
            m_pusher.join();
        killGateway();
        m_receiver.stop();
    }

    void start()
    {
        m_gateway.setProcessEnvironment(GatewayFolder::isolatedEnvironment(m_root.path()));
        m_gateway.setProcessChannelMode(QProcess::MergedChannels);
        m_gateway.start(kProgram, {"--headless", "--no-terminal-qr", "--app-dir", m_folder});
        m_pid = m_gateway.waitForStarted(kLongWait) ? m_gateway.processId() : 0;
        // "Server Port=0": each start binds any free port and names it.
        m_seen.clear();
        m_port = m_pid ? ReportedPort::waitFor(m_gateway, m_seen, kLongWait) : 0;
    }

    // REST login; the page may come back logged in (its profile survived) or show a code.
    bool logIn(QString *error)
    {
        const GatewayClient client(m_port);
        std::string token;
        if (!waitFor(
                [&] {
                    try {
                        token = client.token();
                        return true;
                    } catch (const std::exception &) {
                        return m_gateway.state() == QProcess::NotRunning;
                    }
                },
                kLongWait) ||
            token.empty()) {
            *error = "no REST server";
            return false;
        }
        if (client.call("POST", "/wautentication", token).result_int() != 200) {
            *error = "wautentication refused";
            return false;
        }
        std::string state;
        const bool in = waitFor(
            [&] {
                m_sim.scan(); // only when a code is shown
                state = client.call("GET", "/wqrcode", token).body();
                return state.find("WhatsApp Autenticado") != std::string::npos ||
                       m_gateway.state() == QProcess::NotRunning;
            },
            kLongWait);
        if (!in || m_gateway.state() == QProcess::NotRunning) {
            *error = "not logged in: " + QString::fromStdString(state);
            return false;
        }
        return true;
    }

    // The program and whatever is left of its browser, at once.
    void killGateway()
    {
        QList<qint64> browsers = m_pid ? ChromiumProcess::processesOf(m_pid) : QList<qint64>();
        if (m_gateway.state() != QProcess::NotRunning) {
            m_gateway.kill();
            m_gateway.waitForFinished(kLongWait);
        }
        if (m_pid)
            browsers += ChromiumProcess::processesOf(m_pid);
        for (const qint64 browser : browsers)
            ::kill(pid_t(browser), SIGKILL);
        waitFor([&] { return m_pid == 0 || ChromiumProcess::processesOf(m_pid).isEmpty(); }, 30000);
    }

    // The bodies of the distinct messages the receiver has seen.
    QSet<QString> received() const
    {
        QSet<QString> bodies;
        for (const auto &request : m_receiver.requests()) {
            const QJsonObject event =
                QJsonDocument::fromJson(QByteArray::fromStdString(request.body)).object();
            if (event.value("tipo") == "mensagem")
                bodies.insert(event.value("dados").toObject().value("texto").toString());
        }
        return bodies;
    }

    // The program's output and its error log, for a failure's message.
    std::string output()
    {
        // Nothing runs an event loop here, so the output is read now.
        while (m_gateway.state() != QProcess::NotRunning && m_gateway.waitForReadyRead(200)) {
        }
        m_seen += m_gateway.readAll();
        QString text = QString::fromLocal8Bit(std::exchange(m_seen, {}));
        const QDir logs(m_folder + "/LogsErro");
        for (const QString &name : logs.entryList(QDir::Files, QDir::Name)) {
            QFile file(logs.filePath(name));
            if (file.open(QIODevice::ReadOnly))
                text += "\n--- " + name + "\n" + QString::fromUtf8(file.readAll().right(4000));
        }
        return text.toStdString();
    }

    PageSimulator m_sim;
    WebhookReceiver m_receiver;
    QTemporaryDir m_root;
    QString m_folder;
    int m_port = 0;    // the port the running program named
    QByteArray m_seen; // its output read by start()
    QProcess m_gateway;
    qint64 m_pid = 0;
    std::thread m_pusher;
    std::atomic<bool> m_stopPushing{false};
    std::atomic<int> m_pushed{0};
};
} // namespace

TEST_F(WebhookCrashAlone, EveryMessageOfABurstSurvivesASigkillOfTheGateway)
{
    start();
    QString error;
    ASSERT_TRUE(logIn(&error)) << error.toStdString() << "\n" << output();

    // Spread over a few seconds, so the kill lands in the middle of the burst.
    m_pusher = std::thread([this] {
        for (int i = 0; i < kMessages && !m_stopPushing; ++i) {
            m_sim.pushUnread(chatOf(i), bodyOf(i));
            m_pushed = i + 1;
            if (i % 10 == 9)
                QThread::msleep(30);
        }
    });
    ASSERT_TRUE(waitFor([&] { return received().size() >= 100; }, kLongWait))
        << "nothing delivered before the kill\n"
        << output();
    killGateway();
    const qsizetype beforeKill = received().size();
    EXPECT_LT(beforeKill, kMessages) << "the kill came after the burst";
    m_pusher.join();
    ASSERT_EQ(m_pushed, kMessages);

    start();
    ASSERT_TRUE(logIn(&error)) << error.toStdString() << "\n" << output();
    const bool all = waitFor([&] { return received().size() >= kMessages; }, kLongWait);
    const QSet<QString> got = received();
    QStringList missing;
    for (int i = 0; i < kMessages; ++i) {
        if (!got.contains(bodyOf(i)))
            missing << bodyOf(i);
    }
    EXPECT_TRUE(all && missing.isEmpty())
        << missing.size() << " missing, e.g. " << missing.mid(0, 10).join(", ").toStdString()
        << " (" << beforeKill << " before the kill)\n"
        << output();
    EXPECT_EQ(got.size(), kMessages) << "only the burst's messages";
}

// Without a window, an engine error is a line on standard error: here the page's renderer is
// killed under a logged-in gateway.
TEST_F(WebhookCrashAlone, EngineErrorsAreLinesOnStandardErrorWithoutAWindow)
{
    start();
    QString error;
    ASSERT_TRUE(logIn(&error)) << error.toStdString() << "\n" << output();
    // Renderers rewrite their environment with their title, so they are found as children.
    const QList<qint64> browsers = ChromiumProcess::processesOf(m_pid);
    int killed = 0;
    for (const qint64 pid : ProcessTable::pids()) {
        const auto entry = ProcessTable::entry(pid);
        QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(pid));
        if (entry && browsers.contains(entry->parent) && cmdline.open(QIODevice::ReadOnly) &&
            cmdline.readAll().contains("--type=renderer"))
            killed += ::kill(pid_t(pid), SIGKILL) == 0;
    }
    ASSERT_GT(killed, 0);
    std::string text;
    const std::string wanted = "revivari-zirizavu: Erro ao conectar com componente | the page's "
                               "renderer crashed or was killed";
    EXPECT_TRUE(waitFor(
        [&] {
            text += output();
            return text.find(wanted) != std::string::npos;
        },
        kLongWait))
        << text;
}
