#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

class QSocketNotifier;

// One DevTools pipe pair: NUL-terminated JSON messages read from one descriptor and written to
// the other. Everything runs on the owning thread's event loop: reads are non-blocking behind a
// read notifier and writes are queued behind a write notifier, so a full pipe never blocks the
// caller. Messages are delivered in the order they arrived, one signal each.
class DevToolsPipe : public QObject
{
    Q_OBJECT
public:
    // A screenshot of a large page is a few MiB of base64; anything far beyond that is a fault.
    static constexpr qsizetype DefaultMaxMessageSize = qsizetype(64) * 1024 * 1024;

    // Takes ownership of both descriptors and makes them non-blocking.
    DevToolsPipe(int readFd, int writeFd, QObject *parent = nullptr);
    ~DevToolsPipe() override;

    void setMaxMessageSize(qsizetype bytes) { m_maxMessageSize = bytes; }
    qsizetype maxMessageSize() const { return m_maxMessageSize; }

    // Queues one message (the terminating NUL is added here). False once the pipe is closed; a
    // write error closes the pipe and reports closed() from the event loop, never from here.
    bool write(const QByteArray &message);

    bool isOpen() const { return m_readFd >= 0; }
    qsizetype pendingWriteBytes() const { return m_writeBuffer.size() - m_writeOffset; }

    // Reads and delivers whatever the peer has already written, without waiting for the event
    // loop. Used when the peer is known to have exited, so its last replies are not lost.
    void drain();

    // Closes both descriptors at once; no closed() signal follows.
    void close();

Q_SIGNALS:
    void messageReceived(const QByteArray &message);
    // A message above the size limit was skipped; head holds its first bytes.
    void messageTooLarge(const QByteArray &head, qsizetype size);
    // End of stream or an I/O error; emitted once, after every complete message was delivered.
    void closed(const QString &reason);

private:
    void onReadable();
    void onWritable();
    bool readAvailable(qsizetype limit);
    void processBuffered();
    void deliverMessages();
    void scheduleDelivery();
    void flushWrites();
    void finish(const QString &reason);
    void failWrite(int error);

    int m_readFd = -1;
    int m_writeFd = -1;
    QSocketNotifier *m_readNotifier = nullptr;
    QSocketNotifier *m_writeNotifier = nullptr;

    QByteArray m_readBuffer;
    qsizetype m_readOffset = 0; // start of the first undelivered message
    qsizetype m_scanOffset = 0; // bytes before this hold no NUL
    bool m_skipping = false;    // inside an oversized message, dropping bytes up to its NUL
    QByteArray m_skippedHead;
    qsizetype m_skippedSize = 0;
    QString m_endReason; // set once the read side has ended

    QByteArray m_writeBuffer;
    qsizetype m_writeOffset = 0;
    bool m_finishing = false;
    bool m_deliveryQueued = false;
    qsizetype m_maxMessageSize = DefaultMaxMessageSize;
};
