#pragma once

#include "browser/devtools/DevToolsReply.h"

#include <QJsonObject>
#include <QObject>
#include <QString>
#include <QTimer>
#include <atomic>
#include <functional>
#include <map>

class DevToolsPipe;

// The DevTools protocol over one pipe pair: numbered commands with their replies, and events.
// Lives on the thread that owns it (the UI thread); replies and events are delivered there in
// the order the browser sent them. A reply handler never runs inside send(). Once the browser
// side ends, disconnected() is emitted once and then every pending command completes with an
// error, so no handler waits forever.
class DevToolsConnection : public QObject
{
    Q_OBJECT
public:
    using ReplyHandler = std::function<void(const DevToolsReply &)>;
    static constexpr int DefaultTimeoutMs = 60000;
    static constexpr int NoTimeout = 0;
    static constexpr int UseDefaultTimeout = -1;

    explicit DevToolsConnection(QObject *parent = nullptr);
    // Handlers still pending are dropped without a call: their owners are being torn down too.
    ~DevToolsConnection() override;

    // Takes ownership of our two pipe ends: replies and events are read from readFd, commands
    // written to writeFd.
    void open(int readFd, int writeFd);
    bool isOpen() const;

    // Sends one command and returns its id. Without a handler nothing is kept for the reply
    // (fire-and-forget). timeoutMs: UseDefaultTimeout, NoTimeout or milliseconds. Called from
    // another thread, the command is handed to this object's thread and sent from there.
    qint64 send(const QString &method, const QJsonObject &params = {},
                const QString &sessionId = {}, ReplyHandler onReply = {},
                int timeoutMs = UseDefaultTimeout);

    void setDefaultTimeout(int ms) { m_defaultTimeoutMs = ms; }
    void setMaxMessageSize(qsizetype bytes);
    int pendingCount() const { return int(m_pending.size()); }

    // Delivers what the browser has already written (used when its process is known to be gone).
    void drain();
    // Ends the connection from our side: the pipe is closed and every pending command completes
    // with the error `reason`. disconnected() is not emitted for this.
    void close(const QString &reason);

    // Completes a handler with an error from the event loop, never inside the caller; dropped
    // when context is destroyed first.
    static void failLater(QObject *context, ReplyHandler onReply, const QString &reason);

Q_SIGNALS:
    void eventReceived(const QString &method, const QJsonObject &params, const QString &sessionId);
    void disconnected(const QString &reason);
    // Something the browser sent could not be used (unreadable, or above the size limit).
    void protocolError(const QString &text);

private:
    struct Pending
    {
        QString method;
        ReplyHandler handler;
        qint64 deadline = 0; // steady milliseconds; 0 = none
    };

    void sendHere(qint64 id, const QString &method, const QJsonObject &params,
                  const QString &sessionId, ReplyHandler onReply, int timeoutMs);
    void onMessage(const QByteArray &bytes);
    void onMessageTooLarge(const QByteArray &head, qsizetype size);
    void onPipeClosed(const QString &reason);
    void complete(qint64 id, const DevToolsReply &reply);
    void failAll(const QString &reason);
    void expireTimedOut();

    DevToolsPipe *m_pipe = nullptr;
    std::map<qint64, Pending> m_pending;
    std::atomic<qint64> m_nextId{1};
    int m_defaultTimeoutMs = DefaultTimeoutMs;
    qsizetype m_maxMessageSize;
    QTimer m_timeoutTimer;
};
