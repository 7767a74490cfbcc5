#include "browser/DevToolsTestSupport.h"
#include "browser/devtools/DevToolsConnection.h"

#include <QJsonDocument>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <memory>
#include <unistd.h>

using devtools_test::waitUntil;

namespace {

// The connection against a scripted peer that plays the browser's side of the pipe.
class DevToolsConnectionTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        int toUs[2], toPeer[2];
        ASSERT_EQ(::pipe2(toUs, O_CLOEXEC), 0);
        ASSERT_EQ(::pipe2(toPeer, O_CLOEXEC | O_NONBLOCK), 0);
        peerWrite = toUs[1];
        peerRead = toPeer[0];
        connection = std::make_unique<DevToolsConnection>();
        connection->open(toUs[0], toPeer[1]);
        QObject::connect(
            connection.get(), &DevToolsConnection::eventReceived,
            [this](const QString &method, const QJsonObject &params, const QString &session) {
                log << QStringLiteral("event:%1:%2:%3")
                           .arg(method, params.value("n").toString(), session);
            });
        QObject::connect(connection.get(), &DevToolsConnection::disconnected,
                         [this](const QString &) { log << "disconnected"; });
        QObject::connect(connection.get(), &DevToolsConnection::protocolError,
                         [this](const QString &text) { log << "protocol error:" + text; });
    }
    void TearDown() override
    {
        connection.reset();
        for (int fd : {peerWrite, peerRead})
            if (fd >= 0)
                ::close(fd);
    }

    // A handler that logs its outcome under a name.
    DevToolsConnection::ReplyHandler logAs(const QString &name)
    {
        return [this, name](const DevToolsReply &r) {
            log << name + (r.ok ? ":ok:" + r.result.value("v").toString()
                                : ":error:" + r.errorMessage);
        };
    }
    void peerSend(const QByteArray &bytes) const
    {
        ASSERT_EQ(::write(peerWrite, bytes.constData(), size_t(bytes.size())), bytes.size());
    }
    // The commands the peer has received so far.
    QList<QJsonObject> peerCommands()
    {
        char chunk[65536];
        for (ssize_t n; (n = ::read(peerRead, chunk, sizeof chunk)) > 0;)
            received.append(chunk, n);
        QList<QJsonObject> commands;
        for (const QByteArray &m : received.split('\0'))
            if (!m.isEmpty())
                commands << QJsonDocument::fromJson(m).object();
        return commands;
    }

    std::unique_ptr<DevToolsConnection> connection;
    int peerWrite = -1;
    int peerRead = -1;
    QByteArray received;
    QStringList log;
};

QByteArray frame(const char *json)
{
    return QByteArray(json) + '\0';
}

TEST_F(DevToolsConnectionTest, RepliesFindTheirHandlersAndEverythingKeepsTheBrowsersOrder)
{
    const qint64 first =
        connection->send("Runtime.evaluate", {{"expression", "1"}}, "S1", logAs("first"));
    const qint64 second = connection->send("Page.reload", {}, {}, logAs("second"));
    const qint64 third =
        connection->send("Page.navigate", {{"url", "about:blank"}}, "S1", logAs("third"));
    EXPECT_TRUE(log.isEmpty()); // nothing answers inside send()

    const QList<QJsonObject> commands = peerCommands();
    ASSERT_EQ(commands.size(), 3);
    EXPECT_EQ(commands[0].value("id").toInteger(), first);
    EXPECT_EQ(commands[0].value("method").toString(), "Runtime.evaluate");
    EXPECT_EQ(commands[0].value("params").toObject().value("expression").toString(), "1");
    EXPECT_EQ(commands[0].value("sessionId").toString(), "S1");
    EXPECT_FALSE(commands[1].contains("sessionId"));

    peerSend(
        frame(QStringLiteral(R"({"id":%1,"result":{"v":"c"},"sessionId":"S1"})")
                  .arg(third)
                  .toUtf8()) +
        frame(R"({"method":"Page.loadEventFired","params":{"n":"e1"},"sessionId":"S1"})") +
        frame(QStringLiteral(R"({"id":%1,"error":{"code":-32000,"message":"Boom","data":"more"}})")
                  .arg(first)
                  .toUtf8()) +
        frame(R"({"method":"Target.targetCreated","params":{"n":"e2"}})") +
        frame(QStringLiteral(R"({"id":%1,"result":{"v":"b"}})").arg(second).toUtf8()));
    ASSERT_TRUE(waitUntil([&] { return log.size() >= 5; }));
    EXPECT_EQ(
        log, (QStringList{"third:ok:c", "event:Page.loadEventFired:e1:S1", "first:error:Boom: more",
                          "event:Target.targetCreated:e2:", "second:ok:b"}));
    EXPECT_EQ(connection->pendingCount(), 0);
}

TEST_F(DevToolsConnectionTest, WhenTheBrowserEndsEveryPendingCommandFailsAfterDisconnected)
{
    connection->send("Runtime.evaluate", {}, {}, logAs("a"));
    connection->send("Runtime.evaluate", {}, {}, logAs("b"));
    ::close(std::exchange(peerWrite, -1));
    ASSERT_TRUE(waitUntil([&] { return log.size() >= 3; }));
    ASSERT_EQ(log.size(), 3);
    EXPECT_EQ(log[0], "disconnected");
    EXPECT_TRUE(log[1].startsWith("a:error:Runtime.evaluate failed")) << log[1].toStdString();
    EXPECT_TRUE(log[2].startsWith("b:error:")) << log[2].toStdString();
    EXPECT_FALSE(connection->isOpen());

    connection->send("Page.reload", {}, {}, logAs("late"));
    EXPECT_EQ(log.size(), 3); // the refusal comes from the event loop, not from send()
    ASSERT_TRUE(waitUntil([&] { return log.size() == 4; }));
    EXPECT_TRUE(log[3].startsWith("late:error:")) << log[3].toStdString();
}

TEST_F(DevToolsConnectionTest, OversizedReplyFailsItsCommandAndOversizedEventIsReported)
{
    connection->setMaxMessageSize(1000);
    const qint64 id = connection->send("Page.captureScreenshot", {}, {}, logAs("shot"));
    peerSend(QStringLiteral(R"({"id":%1,"result":{"data":"%2"}})")
                 .arg(id)
                 .arg(QString(5000, 'A'))
                 .toUtf8() +
             '\0' + R"({"method":"Big","params":{"x":")" + QByteArray(5000, 'B') + "\"}}" + '\0' +
             frame(R"({"method":"Small","params":{"n":"s"}})"));
    ASSERT_TRUE(waitUntil([&] { return log.size() >= 3; }));
    EXPECT_TRUE(log[0].startsWith("shot:error:") && log[0].contains("limit"))
        << log[0].toStdString();
    EXPECT_TRUE(log[1].startsWith("protocol error:")) << log[1].toStdString();
    EXPECT_EQ(log[2], "event:Small:s:");
}

TEST_F(DevToolsConnectionTest, UnansweredCommandTimesOutAndItsLateReplyIsIgnored)
{
    connection->setDefaultTimeout(50);
    const qint64 id = connection->send("Runtime.evaluate", {}, {}, logAs("slow"));
    connection->send("Runtime.evaluate", {}, {}, logAs("patient"), DevToolsConnection::NoTimeout);
    ASSERT_TRUE(waitUntil([&] { return !log.isEmpty(); }));
    EXPECT_TRUE(log[0].startsWith("slow:error:") && log[0].contains("timed out"))
        << log[0].toStdString();

    peerSend(frame(QStringLiteral(R"({"id":%1,"result":{"v":"late"}})").arg(id).toUtf8()) +
             frame(R"({"method":"After","params":{"n":"x"}})"));
    ASSERT_TRUE(waitUntil([&] { return log.size() >= 2; }));
    EXPECT_EQ(log, (QStringList{log[0], "event:After:x:"}));
    EXPECT_EQ(connection->pendingCount(), 1); // the command without a timeout still waits
}

// The console waits on nested event loops inside its handlers; what the browser sent after the
// message being handled must still arrive there, and the browser's end too.
TEST_F(DevToolsConnectionTest, HandlerWaitingOnANestedLoopStillReceivesWhatFollows)
{
    bool waited = false;
    const qint64 id = connection->send("Runtime.evaluate", {}, {}, [&](const DevToolsReply &) {
        log << "reply";
        waited = waitUntil([&] { return log.contains("disconnected"); }, 10000);
        log << "reply handled";
    });
    peerSend(frame(QStringLiteral(R"({"id":%1,"result":{}})").arg(id).toUtf8()) +
             frame(R"({"method":"Next","params":{"n":"1"}})"));
    ::close(std::exchange(peerWrite, -1));
    ASSERT_TRUE(waitUntil([&] { return log.contains("reply handled"); }));
    EXPECT_TRUE(waited);
    EXPECT_EQ(log, (QStringList{"reply", "event:Next:1:", "disconnected", "reply handled"}));
}

TEST_F(DevToolsConnectionTest, UnreadableMessageIsReportedAndTheStreamGoesOn)
{
    peerSend(frame("{not json") + frame(R"(["an","array"])") +
             frame(R"({"method":"Ok","params":{"n":"1"}})"));
    ASSERT_TRUE(waitUntil([&] { return log.size() >= 3; }));
    EXPECT_TRUE(log[0].startsWith("protocol error:unreadable"));
    EXPECT_TRUE(log[1].startsWith("protocol error:unreadable"));
    EXPECT_EQ(log[2], "event:Ok:1:");
}

} // namespace
