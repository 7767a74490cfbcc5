/*
 * Tests DevToolsPipe over real kernel pipes: the fixture gives it one end of each of two pipes and
 * keeps the other ends to play the browser. Messages end with a NUL byte in both directions. The
 * signals the pipe emits become lines of a single log, so a comparison covers their content and
 * their order at once. A test sends bytes, services the event loop so that the pipe can read them,
 * then looks at the log.
 */
#include "browser/DevToolsTestSupport.h"
#include "browser/devtools/DevToolsPipe.h"

#include <QCoreApplication>
#include <atomic>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <memory>
#include <thread>
#include <unistd.h>

using devtools_test::waitUntil;

namespace {

// Our pipe object on one side, the test playing the browser on the other.
class DevToolsPipeTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Index 0 is the read end, 1 the write end. Close-on-exec keeps a program started
        // meanwhile from holding a copy of a write end, which would hold back the end of stream.
        int toUs[2], toPeer[2];
        ASSERT_EQ(::pipe2(toUs, O_CLOEXEC), 0);
        ASSERT_EQ(::pipe2(toPeer, O_CLOEXEC), 0);
        peerWrite = toUs[1];
        peerRead = toPeer[0];
        // The pipe object takes over these two descriptors; TearDown closes just the peer's ends.
        pipe = std::make_unique<DevToolsPipe>(toUs[0], toPeer[1]);
        QObject::connect(pipe.get(), &DevToolsPipe::messageReceived,
                         [this](const QByteArray &m) { log << "message:" + m; });
        QObject::connect(pipe.get(), &DevToolsPipe::messageTooLarge,
                         [this](const QByteArray &head, qsizetype size) {
                             log << "too large:" + head.left(8) + ":" + QByteArray::number(size);
                         });
        QObject::connect(pipe.get(), &DevToolsPipe::closed,
                         [this](const QString &) { log << "closed"; });
    }
    void TearDown() override
    {
        // The handlers append to log, which is declared after pipe and so destroyed before it;
        // resetting here keeps log alive for as long as the pipe exists.
        pipe.reset();
        for (int fd : {peerWrite, peerRead})
            if (fd >= 0)
                ::close(fd);
    }
    void peerSend(const QByteArray &bytes) const
    {
        // The peer's end is a blocking descriptor: a write larger than the pipe's free space waits
        // until the other side reads.
        ASSERT_EQ(::write(peerWrite, bytes.constData(), size_t(bytes.size())), bytes.size());
    }
    void closePeerWrite()
    {
        ::close(peerWrite);
        // Keeps TearDown from closing the number again, when it may already belong to another
        // file.
        peerWrite = -1;
    }

    std::unique_ptr<DevToolsPipe> pipe;
    int peerWrite = -1;
    int peerRead = -1;
    QList<QByteArray> log;
};

TEST_F(DevToolsPipeTest, MessagesAreFramedWhateverTheReadBoundaries)
{
    // The length is explicit because the text holds NULs: 8 + 12 + 1 + 10 = 31 bytes. The lone NUL
    // is an empty message, which must produce no log line.
    const QByteArray stream = QByteArray("{\"a\":1}\0{\"b\":\"two\"}\0\0{\"c\":[3]}\0", 31);
    const QList<QByteArray> expected{"message:{\"a\":1}", "message:{\"b\":\"two\"}",
                                     "message:{\"c\":[3]}"};
    // With pieces of 5, the second one is '1}', a NUL and '{"': it ends one message and begins the
    // next.
    for (const qsizetype chunk : {qsizetype(1), qsizetype(2), qsizetype(5), stream.size()}) {
        SCOPED_TRACE(chunk);
        log.clear();
        // Each piece is read before the next is written, so messages straddle reads.
        for (qsizetype at = 0; at < stream.size(); at += chunk) {
            peerSend(stream.mid(at, chunk));
            QCoreApplication::processEvents();
        }
        ASSERT_TRUE(waitUntil([&] { return log.size() >= expected.size(); }));
        EXPECT_EQ(log, expected);
    }
}

TEST_F(DevToolsPipeTest, OversizedMessageIsSkippedAndTheNextOneStillArrives)
{
    pipe->setMaxMessageSize(1000);
    // 8 + 4992 = 5000 bytes before the NUL, five times the limit; the first 8 are what the fixture
    // logs as the head.
    const QByteArray big = "{\"id\":7," + QByteArray(4992, 'x') + '\0';
    // Exactly 1000 bytes without the NUL: the limit itself is still allowed.
    const QByteArray atLimit = QByteArray(1000, 'y') + '\0';
    // Whole in one read, and spread over many reads (skipped while it streams in).
    for (const qsizetype chunk : {big.size(), qsizetype(300)}) {
        SCOPED_TRACE(chunk);
        log.clear();
        for (qsizetype at = 0; at < big.size(); at += chunk) {
            peerSend(big.mid(at, chunk));
            QCoreApplication::processEvents();
        }
        peerSend(atLimit + "{\"after\":1}" + '\0');
        ASSERT_TRUE(waitUntil([&] { return log.size() >= 3; }));
        // The reported size leaves out the NUL: 5001 - 1 = 5000.
        EXPECT_EQ(log.value(0), "too large:{\"id\":7,:" + QByteArray::number(big.size() - 1));
        EXPECT_EQ(log.value(1), "message:" + atLimit.chopped(1));
        EXPECT_EQ(log.value(2), "message:{\"after\":1}");
    }
}

TEST_F(DevToolsPipeTest, LargeMessageArrivesIntact)
{
    QByteArray big(8 * 1024 * 1024, '\0');
    // A period of 26 divides no power of two, so a lost 4096-byte block would shift the letters by
    // 14 and show up.
    for (qsizetype i = 0; i < big.size(); ++i)
        big[i] = char('a' + i % 26);
    std::thread writer([&] { peerSend(big + '\0'); }); // blocks until we have read it all
    const bool arrived = waitUntil([&] { return !log.isEmpty(); });
    // Joined before the assertion can return: destroying a joinable std::thread ends the program.
    writer.join();
    ASSERT_TRUE(arrived);
    // Not EXPECT_EQ, which would print megabytes on a failure.
    EXPECT_TRUE(log.value(0) == "message:" + big);
}

TEST_F(DevToolsPipeTest, WritesNeverBlockAndArriveInOrder)
{
    const int count = 2000;
    const QByteArray filler(4000, 'z');
    for (int i = 0; i < count; ++i)
        ASSERT_TRUE(pipe->write(QByteArray::number(i) + ':' + filler));
    // 8 MB cannot fit in the pipe: the rest waits in our buffer, not in a blocked write().
    EXPECT_GT(pipe->pendingWriteBytes(), 0);

    QByteArray received;
    // Crosses threads, hence atomic; received needs no lock because the test reads it only after
    // the join.
    std::atomic<bool> done{false};
    std::thread reader([&] {
        char chunk[65536];
        while (received.count('\0') < count) {
            const ssize_t n = ::read(peerRead, chunk, sizeof chunk);
            if (n <= 0)
                break;
            received.append(chunk, n);
        }
        done = true;
    });
    // Servicing the loop here is what lets the pipe send its buffered rest as the reader makes
    // room.
    const bool finished = waitUntil([&] { return done.load(); }, 60000);
    if (!finished)
        pipe.reset(); // our end closes, so the reader sees the end instead of blocking
    reader.join();
    ASSERT_TRUE(finished);
    const QList<QByteArray> messages = received.split('\0');
    // The final NUL leaves one empty piece after the last message.
    ASSERT_EQ(messages.size(), count + 1);
    for (int i = 0; i < count; ++i)
        ASSERT_EQ(messages[i], QByteArray::number(i) + ':' + filler) << i;
    EXPECT_EQ(pipe->pendingWriteBytes(), 0);
}

TEST_F(DevToolsPipeTest, EndOfStreamDeliversWholeMessagesThenClosesOnce)
{
    // 4 + 4 + 10 = 18 bytes; the last word has no NUL, so it is never a message.
    peerSend(QByteArray("one\0two\0unfinished", 18));
    closePeerWrite();
    ASSERT_TRUE(waitUntil([&] { return log.contains("closed"); }));
    // One more pass, so that a second "closed" would show.
    QCoreApplication::processEvents();
    EXPECT_EQ(log, (QList<QByteArray>{"message:one", "message:two", "closed"}));
    EXPECT_FALSE(pipe->isOpen());
    EXPECT_FALSE(pipe->write("late"));
}

TEST_F(DevToolsPipeTest, WritingToAVanishedReaderReportsClosedInsteadOfRaisingSigpipe)
{
    ::close(std::exchange(peerRead, -1));
    EXPECT_TRUE(pipe->write("{\"id\":1}")); // the failure is reported from the event loop
    // The signal must not come from inside write(), where a caller would not expect it.
    EXPECT_TRUE(log.isEmpty());
    ASSERT_TRUE(waitUntil([&] { return log.contains("closed"); }));
    EXPECT_EQ(log.count("closed"), 1);
    EXPECT_FALSE(pipe->write("{\"id\":2}"));
}

TEST_F(DevToolsPipeTest, HandlerMayDestroyThePipeWhileMessagesRemain)
{
    // Drops the fixture's handler, so that just the one below logs.
    QObject::disconnect(pipe.get(), &DevToolsPipe::messageReceived, nullptr, nullptr);
    QObject::connect(pipe.get(), &DevToolsPipe::messageReceived, [this](const QByteArray &m) {
        // Logged before the reset, since m may refer to memory the pipe owns.
        log << m;
        pipe.reset();
    });
    // All three messages are sent in one write, so "b" and "c" are already there when the handler
    // for "a" destroys the pipe.
    peerSend(QByteArray("a\0b\0c\0", 6));
    ASSERT_TRUE(waitUntil([&] { return !pipe; }));
    QCoreApplication::processEvents();
    EXPECT_EQ(log, QList<QByteArray>{"a"});
}

} // namespace
