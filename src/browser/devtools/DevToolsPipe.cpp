/*
 * Carries NUL-terminated messages over a pair of pipe descriptors without blocking the thread.
 * Incoming bytes go from onReadable() through readAvailable() into one buffer, which
 * deliverMessages() cuts into signals; outgoing bytes wait in a second buffer that flushWrites()
 * empties as far as the pipe accepts. The end of the read side is only recorded in m_endReason at
 * first, and finish() acts on it after the buffered messages are out. Signal handlers may close or
 * delete the object or run a nested event loop, so state is settled before each signal and checked
 * again after it.
 */
#include "browser/devtools/DevToolsPipe.h"

#include "util/UiThread.h"

#include <QPointer>
#include <QSocketNotifier>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <limits>
#include <pthread.h>
#include <unistd.h>

namespace {

constexpr qsizetype ReadChunk = 64 * 1024;
// Bounds the work of one read notification so a chatty browser cannot starve the event loop.
constexpr qsizetype ReadLimitPerWakeup = 4 * 1024 * 1024;
// How much of an oversized message is kept for messageTooLarge().
constexpr qsizetype HeadBytes = 64;
// Consumed bytes stay at the front of a buffer until they exceed this, because removing them moves
// everything behind them.
constexpr qsizetype CompactThreshold = 1024 * 1024;

// F_SETFL replaces the whole flag set, hence the read before it. FD_CLOEXEC keeps the descriptor
// out of programs started later, where a stray copy of a write end would hold the pipe open.
void makeNonBlocking(int fd)
{
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0)
        ::fcntl(fd, F_SETFL, flags | O_NONBLOCK);
    ::fcntl(fd, F_SETFD, FD_CLOEXEC);
}

// write() on a pipe whose reader is gone raises SIGPIPE, which would end the whole program.
// The signal is blocked for this thread around the call and a SIGPIPE it caused is consumed.
ssize_t writeWithoutSigpipe(int fd, const char *data, size_t size)
{
    sigset_t pipeSet, previous, pending;
    sigemptyset(&pipeSet);
    sigaddset(&pipeSet, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipeSet, &previous);
    sigpending(&pending);
    // A SIGPIPE that was already pending belongs to someone else and must stay pending; a second
    // one would merge with it, so in that case nothing is consumed.
    const bool wasPending = sigismember(&pending, SIGPIPE);
    ssize_t written;
    do {
        written = ::write(fd, data, size);
    } while (written < 0 && errno == EINTR);
    const int savedErrno = errno;
    if (written < 0 && savedErrno == EPIPE && !wasPending) {
        const timespec zero{0, 0};
        // The zero timeout makes this a poll: it takes the pending signal and returns at once if
        // there is none.
        while (sigtimedwait(&pipeSet, nullptr, &zero) < 0 && errno == EINTR) {
        }
    }
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    // The caller tells a full pipe from a broken one by errno, which the signal calls above may
    // have changed.
    errno = savedErrno;
    return written;
}

// Takes the pointer by reference and nulls it, so a second call does nothing.
void retire(QSocketNotifier *&notifier)
{
    if (!notifier)
        return;
    notifier->setEnabled(false);
    notifier->deleteLater(); // may be inside its own activation
    notifier = nullptr;
}

} // namespace

DevToolsPipe::DevToolsPipe(int readFd, int writeFd, QObject *parent)
    : QObject(parent), m_readFd(readFd), m_writeFd(writeFd)
{
    makeNonBlocking(m_readFd);
    makeNonBlocking(m_writeFd);
    m_readNotifier = new QSocketNotifier(m_readFd, QSocketNotifier::Read, this);
    connect(m_readNotifier, &QSocketNotifier::activated, this,
            [this] { UiThread::guarded("DevTools pipe read", [this] { onReadable(); }); });
    m_writeNotifier = new QSocketNotifier(m_writeFd, QSocketNotifier::Write, this);
    // A pipe with room is writable all the time, so this notifier is enabled only while
    // flushWrites() has bytes left over.
    m_writeNotifier->setEnabled(false);
    connect(m_writeNotifier, &QSocketNotifier::activated, this,
            [this] { UiThread::guarded("DevTools pipe write", [this] { onWritable(); }); });
}

DevToolsPipe::~DevToolsPipe()
{
    close();
}

void DevToolsPipe::close()
{
    // The notifiers stop before the descriptors close, since the system may hand the same numbers
    // to the next file opened.
    retire(m_readNotifier);
    retire(m_writeNotifier);
    if (m_readFd >= 0)
        ::close(m_readFd);
    if (m_writeFd >= 0)
        ::close(m_writeFd);
    // The -1 is what isOpen(), finish() and the loop in deliverMessages() test, so closing from
    // inside a handler also stops the delivery in progress.
    m_readFd = m_writeFd = -1;
    m_writeBuffer.clear();
    m_writeOffset = 0;
    m_finishing = true;
}

bool DevToolsPipe::write(const QByteArray &message)
{
    if (!isOpen() || m_finishing)
        return false;
    if (m_writeOffset == m_writeBuffer.size()) {
        m_writeBuffer.clear();
        m_writeOffset = 0;
    }
    m_writeBuffer.reserve(m_writeBuffer.size() + message.size() + 1);
    m_writeBuffer.append(message);
    m_writeBuffer.append('\0');
    // An enabled notifier means that the pipe was full and earlier bytes are waiting; the new
    // message then just joins the queue behind them. True therefore means accepted, not yet
    // written.
    if (!m_writeNotifier->isEnabled())
        flushWrites();
    return true;
}

void DevToolsPipe::flushWrites()
{
    while (m_writeOffset < m_writeBuffer.size()) {
        const ssize_t n = writeWithoutSigpipe(m_writeFd, m_writeBuffer.constData() + m_writeOffset,
                                              size_t(m_writeBuffer.size() - m_writeOffset));
        if (n > 0) {
            m_writeOffset += n;
        } else if (errno == EAGAIN || errno == EWOULDBLOCK) {
            // The pipe is full. Dropping the sent part only above the threshold saves moving the
            // rest after every partial write.
            if (m_writeOffset > CompactThreshold) {
                m_writeBuffer.remove(0, m_writeOffset);
                m_writeOffset = 0;
            }
            m_writeNotifier->setEnabled(true);
            return;
        } else {
            failWrite(errno);
            return;
        }
    }
    m_writeBuffer.clear();
    m_writeOffset = 0;
    m_writeNotifier->setEnabled(false);
}

void DevToolsPipe::onWritable()
{
    if (isOpen() && !m_finishing)
        flushWrites();
}

void DevToolsPipe::failWrite(int error)
{
    // From here write() refuses messages although isOpen() stays true until the queued call has
    // run; the read side is left open so that replies already in the pipe can still be delivered.
    m_finishing = true;
    m_writeBuffer.clear();
    m_writeOffset = 0;
    m_writeNotifier->setEnabled(false);
    const QString reason = QStringLiteral("writing to the DevTools pipe failed: %1")
                               .arg(QString::fromLocal8Bit(strerror(error)));
    // Reported from the event loop: the caller of write() must not see signals re-enter it.
    QMetaObject::invokeMethod(
        this,
        [this, reason] {
            UiThread::guarded("DevTools pipe write failure", [&] {
                drain();
                finish(m_endReason.isEmpty() ? reason : m_endReason);
            });
        },
        Qt::QueuedConnection);
}

// Appends to m_readBuffer until the pipe is empty, the stream ends or the limit is reached, and
// returns false once the stream has ended. The limit is tested before each read, so the total can
// pass it by less than one chunk.
bool DevToolsPipe::readAvailable(qsizetype limit)
{
    qsizetype total = 0;
    while (m_readFd >= 0 && m_endReason.isEmpty() && total < limit) {
        const qsizetype before = m_readBuffer.size();
        m_readBuffer.resize(before + ReadChunk);
        const ssize_t n = ::read(m_readFd, m_readBuffer.data() + before, size_t(ReadChunk));
        // Cuts the buffer back to what arrived: with 100 bytes before and 20 read, it ends at 120.
        // An error counts as 0 bytes.
        m_readBuffer.resize(before + qMax<ssize_t>(n, 0));
        if (n > 0) {
            total += n;
        } else if (n == 0) {
            m_endReason = QStringLiteral("the browser closed the DevTools pipe");
        } else if (errno == EAGAIN || errno == EWOULDBLOCK) {
            return true;
        } else if (errno != EINTR) {
            m_endReason = QStringLiteral("reading the DevTools pipe failed: %1")
                              .arg(QString::fromLocal8Bit(strerror(errno)));
        }
    }
    return m_endReason.isEmpty();
}

void DevToolsPipe::onReadable()
{
    if (m_readFd < 0)
        return;
    QPointer<DevToolsPipe> self(this);
    readAvailable(ReadLimitPerWakeup);
    if (!m_endReason.isEmpty() && m_readNotifier)
        m_readNotifier->setEnabled(false); // level-triggered: a closed pipe would fire forever
    processBuffered();
}

void DevToolsPipe::processBuffered()
{
    QPointer<DevToolsPipe> self(this);
    deliverMessages();
    // The end is reported only after the messages before it. If a nested pass has already finished
    // the pipe, finish() returns without a second signal.
    if (self && !m_endReason.isEmpty())
        finish(m_endReason);
}

// A handler that waits on a nested event loop must still see the messages already read behind
// its own: this queued call delivers them inside that loop. Without nesting it finds nothing.
void DevToolsPipe::scheduleDelivery()
{
    if (m_deliveryQueued)
        return;
    m_deliveryQueued = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            // Cleared before delivering, so that a handler called from this pass can have another
            // delivery queued for its own nested loop.
            m_deliveryQueued = false;
            UiThread::guarded("DevTools pipe delivery", [this] { processBuffered(); });
        },
        Qt::QueuedConnection);
}

void DevToolsPipe::drain()
{
    if (m_readFd < 0)
        return;
    // With no practical limit this reads until the pipe is empty or ended; the signals are emitted
    // before drain() returns.
    readAvailable(std::numeric_limits<qsizetype>::max());
    processBuffered();
}

// Every loop pass reads the members afresh: a handler may pump events, and a nested pass then
// delivers the following messages (still in order) before this one resumes.
// Each message leaves the buffer before its signal, so no message is delivered twice.
void DevToolsPipe::deliverMessages()
{
    QPointer<DevToolsPipe> self(this);
    while (self && m_readFd >= 0) {
        const char *data = m_readBuffer.constData();
        const qsizetype size = m_readBuffer.size();
        if (m_skipping) {
            // Still inside an oversized message: its bytes are counted but not kept. With a limit
            // of 10, 12 bytes without a NUL start the skipping; if "xyz" and a NUL follow, the
            // reported size is 15.
            const void *nul = std::memchr(data + m_readOffset, 0, size_t(size - m_readOffset));
            const qsizetype end = nul ? static_cast<const char *>(nul) - data : size;
            m_skippedSize += end - m_readOffset;
            m_readOffset = m_scanOffset = nul ? end + 1 : end;
            if (!nul)
                break;
            m_skipping = false;
            if (m_readOffset < size || !m_endReason.isEmpty())
                scheduleDelivery();
            Q_EMIT messageTooLarge(m_skippedHead, m_skippedSize);
            continue;
        }
        // The search resumes at m_scanOffset, so a long message arriving in many chunks is not
        // scanned from its start each time.
        const void *nul = std::memchr(data + m_scanOffset, 0, size_t(size - m_scanOffset));
        if (!nul) {
            m_scanOffset = size;
            // Giving up before the NUL arrives keeps an endless message from growing the buffer
            // without bound.
            if (size - m_readOffset > m_maxMessageSize) {
                m_skipping = true;
                m_skippedHead = m_readBuffer.mid(m_readOffset, HeadBytes);
                m_skippedSize = size - m_readOffset;
                m_readOffset = m_scanOffset = size;
            }
            break;
        }
        const qsizetype end = static_cast<const char *>(nul) - data;
        const qsizetype start = m_readOffset;
        // For "ab", NUL, "cd" the first pass has end 2, moves both offsets to 3 and emits "ab";
        // the next finds no NUL and leaves "cd" for a later read.
        m_readOffset = m_scanOffset = end + 1;
        if (m_readOffset < size || !m_endReason.isEmpty())
            scheduleDelivery();
        // A message of exactly the limit is still delivered, and an empty one, two NULs in a row,
        // is passed over silently.
        if (end - start > m_maxMessageSize)
            Q_EMIT messageTooLarge(m_readBuffer.mid(start, HeadBytes), end - start);
        else if (end > start)
            Q_EMIT messageReceived(m_readBuffer.mid(start, end - start));
    }
    if (self && (m_readOffset == m_readBuffer.size() || m_readOffset > CompactThreshold)) {
        m_readBuffer.remove(0, m_readOffset);
        // Both offsets are positions in the buffer, so they shift together with its contents.
        m_scanOffset -= m_readOffset;
        m_readOffset = 0;
    }
}

void DevToolsPipe::finish(const QString &reason)
{
    if (m_readFd < 0)
        return; // already closed, closed() was sent or is not wanted
    // Skipped bytes have already left the buffer, so an unfinished oversized message is recognised
    // by m_skipping and its count added separately.
    if (m_readOffset < m_readBuffer.size() || m_skipping)
        qWarning("DevTools pipe ended inside a message; its %lld bytes were dropped",
                 static_cast<long long>(m_readBuffer.size() - m_readOffset +
                                        (m_skipping ? m_skippedSize : 0)));
    // Closing before the signal lets the handler see a closed pipe, and makes a repeated finish()
    // return early.
    close();
    Q_EMIT closed(reason);
}
