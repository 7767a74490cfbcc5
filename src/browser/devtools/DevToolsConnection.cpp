/*
 * Matches DevTools commands with their replies over one browser pipe and passes everything else on
 * as events. A command gets an id, is written as compact JSON, and its handler waits in m_pending
 * under that id. The handler leaves that map through a reply, an oversized reply, a timeout or the
 * end of the connection. The map and the timer belong to the object's own thread, so a send from
 * another thread is queued to it. Handlers may send again, close or delete the connection, which
 * is why entries are taken out of the map before their handlers run.
 */
#include "browser/devtools/DevToolsConnection.h"

#include "browser/devtools/DevToolsPipe.h"
#include "util/UiThread.h"

#include <QJsonDocument>
#include <QPointer>
#include <QRegularExpression>
#include <QThread>
#include <chrono>
#include <vector>

namespace {

// Monotonic time, so a change of the wall clock neither expires a command early nor keeps it
// waiting longer.
qint64 steadyMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

} // namespace

DevToolsConnection::DevToolsConnection(QObject *parent)
    : QObject(parent), m_maxMessageSize(DevToolsPipe::DefaultMaxMessageSize)
{
    m_timeoutTimer.setInterval(250);
    connect(&m_timeoutTimer, &QTimer::timeout, this,
            [this] { UiThread::guarded("DevTools timeouts", [this] { expireTimedOut(); }); });
}

DevToolsConnection::~DevToolsConnection()
{
    // Handlers still waiting are dropped uncalled.
    m_pending.clear();
    // Deleted here while the members still exist; left to QObject as a child, the pipe would go
    // only after them.
    delete m_pipe;
}

void DevToolsConnection::open(int readFd, int writeFd)
{
    delete m_pipe;
    m_pipe = new DevToolsPipe(readFd, writeFd, this);
    // Carries over a limit that was set before open() or on an earlier pipe.
    m_pipe->setMaxMessageSize(m_maxMessageSize);
    connect(m_pipe, &DevToolsPipe::messageReceived, this, &DevToolsConnection::onMessage);
    connect(m_pipe, &DevToolsPipe::messageTooLarge, this, &DevToolsConnection::onMessageTooLarge);
    connect(m_pipe, &DevToolsPipe::closed, this, &DevToolsConnection::onPipeClosed);
}

bool DevToolsConnection::isOpen() const
{
    return m_pipe && m_pipe->isOpen();
}

void DevToolsConnection::setMaxMessageSize(qsizetype bytes)
{
    m_maxMessageSize = bytes;
    if (m_pipe)
        m_pipe->setMaxMessageSize(bytes);
}

qint64 DevToolsConnection::send(const QString &method, const QJsonObject &params,
                                const QString &sessionId, ReplyHandler onReply, int timeoutMs)
{
    // Taken on the calling thread, so the id can be returned before a queued command is written.
    // Ids written from several threads may therefore reach the browser out of order.
    const qint64 id = m_nextId.fetch_add(1);
    if (QThread::currentThread() == thread()) {
        sendHere(id, method, params, sessionId, std::move(onReply), timeoutMs);
    } else {
        QMetaObject::invokeMethod(
            this,
            [=, this, onReply = std::move(onReply)]() mutable {
                sendHere(id, method, params, sessionId, std::move(onReply), timeoutMs);
            },
            Qt::QueuedConnection);
    }
    return id;
}

void DevToolsConnection::sendHere(qint64 id, const QString &method, const QJsonObject &params,
                                  const QString &sessionId, ReplyHandler onReply, int timeoutMs)
{
    QJsonObject message{{QStringLiteral("id"), id}, {QStringLiteral("method"), method}};
    if (!params.isEmpty())
        message.insert(QStringLiteral("params"), params);
    if (!sessionId.isEmpty())
        message.insert(QStringLiteral("sessionId"), sessionId);

    // The failure is queued rather than delivered here, so the handler cannot run before send()
    // has returned on this thread.
    if (!m_pipe || !m_pipe->write(QJsonDocument(message).toJson(QJsonDocument::Compact))) {
        failLater(this, std::move(onReply),
                  QStringLiteral("%1 not sent: the DevTools connection is closed").arg(method));
        return;
    }
    // Without a handler nothing is recorded; complete() later finds no entry for the reply and
    // ignores it.
    if (!onReply)
        return;
    const int timeout = timeoutMs == UseDefaultTimeout ? m_defaultTimeoutMs : timeoutMs;
    // Zero means no deadline. The timer looks every 250 ms, so a timeout of 1000 ms fires roughly
    // 1000 to 1250 ms after sending.
    const qint64 deadline = timeout > 0 ? steadyMs() + timeout : 0;
    m_pending.emplace(id, Pending{method, std::move(onReply), deadline});
    if (deadline && !m_timeoutTimer.isActive())
        m_timeoutTimer.start();
}

// Runs the handler from the event loop of the context's thread; if the context is destroyed first,
// Qt discards the call and the handler never runs.
void DevToolsConnection::failLater(QObject *context, ReplyHandler onReply, const QString &reason)
{
    if (!onReply)
        return;
    QMetaObject::invokeMethod(
        context,
        [onReply = std::move(onReply), reason] {
            UiThread::guarded("DevTools reply", [&] { onReply(DevToolsReply::failure(reason)); });
        },
        Qt::QueuedConnection);
}

void DevToolsConnection::onMessage(const QByteArray &bytes)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (!document.isObject()) {
        Q_EMIT protocolError(QStringLiteral("unreadable DevTools message (%1): %2")
                                 .arg(error.errorString(), QString::fromUtf8(bytes.left(120))));
        return;
    }
    const QJsonObject message = document.object();
    const QJsonValue id = message.value(QStringLiteral("id"));
    // An id marks a reply, its absence an event.
    if (!id.isUndefined()) {
        const QJsonObject failure = message.value(QStringLiteral("error")).toObject();
        if (message.contains(QStringLiteral("error"))) {
            QString text = failure.value(QStringLiteral("message")).toString();
            const QString data = failure.value(QStringLiteral("data")).toString();
            if (!data.isEmpty())
                text += QStringLiteral(": ") + data;
            complete(id.toInteger(),
                     DevToolsReply::failure(text, failure.value(QStringLiteral("code")).toInt()));
        } else {
            complete(id.toInteger(),
                     DevToolsReply::success(message.value(QStringLiteral("result")).toObject()));
        }
        return;
    }
    const QString method = message.value(QStringLiteral("method")).toString();
    if (method.isEmpty()) {
        Q_EMIT protocolError(QStringLiteral("DevTools message with neither id nor method: %1")
                                 .arg(QString::fromUtf8(bytes.left(120))));
        return;
    }
    Q_EMIT eventReceived(method, message.value(QStringLiteral("params")).toObject(),
                         message.value(QStringLiteral("sessionId")).toString());
}

// The browser writes a reply's id first, so the command an oversized reply belongs to can
// still be failed instead of waiting for a reply that will never be read.
void DevToolsConnection::onMessageTooLarge(const QByteArray &head, qsizetype size)
{
    // Captures 17 from a head such as {"id":17,"result": and matches nothing when another key
    // comes first.
    static const QRegularExpression replyHead(QStringLiteral(R"(^\{\s*"id"\s*:\s*(\d+))"));
    const QString text =
        QStringLiteral("DevTools message of %1 bytes skipped: the limit is %2 bytes")
            .arg(size)
            .arg(m_maxMessageSize);
    const auto match = replyHead.match(QString::fromLatin1(head));
    // An oversized reply to a command that nobody waits for is reported as a protocol error
    // instead.
    if (match.hasMatch() && m_pending.count(match.captured(1).toLongLong())) {
        complete(match.captured(1).toLongLong(), DevToolsReply::failure(text));
        return;
    }
    Q_EMIT protocolError(text);
}

void DevToolsConnection::complete(qint64 id, const DevToolsReply &reply)
{
    const auto it = m_pending.find(id);
    if (it == m_pending.end())
        return; // fire-and-forget, or already timed out
    const ReplyHandler handler = std::move(it->second.handler);
    // Erased before the call, so a handler that closes the connection is not failed a second time.
    // The local copy keeps the handler alive even if it deletes the connection.
    m_pending.erase(it);
    UiThread::guarded("DevTools reply", [&] { handler(reply); });
}

void DevToolsConnection::onPipeClosed(const QString &reason)
{
    // A slot of disconnected() may delete this object. Listeners hear of the end before the
    // pending handlers fail.
    QPointer<DevToolsConnection> self(this);
    Q_EMIT disconnected(reason);
    if (self)
        failAll(reason);
}

void DevToolsConnection::drain()
{
    if (m_pipe)
        m_pipe->drain();
}

void DevToolsConnection::close(const QString &reason)
{
    if (m_pipe)
        m_pipe->close();
    failAll(reason);
}

void DevToolsConnection::failAll(const QString &reason)
{
    std::map<qint64, Pending> pending;
    // Commands that a handler sends meanwhile land in the emptied map and are not failed by this
    // loop. The timer is stopped before the handlers run, so such a command can start it again.
    pending.swap(m_pending);
    m_timeoutTimer.stop();
    QPointer<DevToolsConnection> self(this);
    for (auto &entry : pending) {
        Pending &command =
            entry.second; // a named reference: lambdas cannot capture bindings on clang 14
        const QString text = QStringLiteral("%1 failed: %2").arg(command.method, reason);
        UiThread::guarded("DevTools reply", [&] { command.handler(DevToolsReply::failure(text)); });
        // Once a handler has deleted the connection, the remaining handlers are dropped uncalled.
        if (!self)
            return;
    }
}

void DevToolsConnection::expireTimedOut()
{
    const qint64 now = steadyMs();
    // Ids are collected first because complete() and the handlers change m_pending, which would
    // invalidate the running iteration.
    std::vector<qint64> expired;
    bool anyDeadline = false;
    for (const auto &[id, command] : m_pending) {
        if (command.deadline && command.deadline <= now)
            expired.push_back(id);
        else if (command.deadline)
            anyDeadline = true;
    }
    // Stopped before the handlers run; stopping afterwards could leave a command sent by one of
    // them without its timeout.
    if (!anyDeadline)
        m_timeoutTimer.stop();
    QPointer<DevToolsConnection> self(this);
    for (const qint64 id : expired) {
        const auto it = m_pending.find(id);
        // An earlier handler may have closed the connection, which has already failed this
        // command.
        if (it == m_pending.end())
            continue;
        complete(
            id,
            DevToolsReply::failure(
                QStringLiteral("%1 timed out: no reply from the browser").arg(it->second.method)));
        if (!self)
            return;
    }
}
