#pragma once

// Helpers for the DevTools tests and benchmark: waiting on the event loop, the argument list of
// a headless test browser and a tiny HTTP server (optionally acting as an authenticating proxy).

#include "browser/devtools/ChromiumBrowser.h"
#include "browser/devtools/ChromiumProcess.h"
#include "browser/devtools/DevToolsConnection.h"
#include "browser/devtools/DevToolsPage.h"
#include "browser/devtools/ProcessTable.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QMap>
#include <QPointer>
#include <QStringList>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>
#include <functional>
#include <memory>
#include <optional>
#include <unistd.h>

namespace devtools_test {

inline const QString ChromiumExecutable = QStringLiteral("/usr/lib/chromium/chromium");
inline const QString DesktopUserAgent =
    QStringLiteral("Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/537.36 (KHTML, like Gecko) "
                   "Chrome/156.0.0.0 Safari/537.36");

// Runs the event loop until cond() holds or timeoutMs passed; answers cond().
inline bool waitUntil(const std::function<bool()> &cond, int timeoutMs = 30000)
{
    if (cond())
        return true;
    QEventLoop loop;
    QElapsedTimer clock;
    clock.start();
    QTimer tick;
    tick.setInterval(5);
    // The condition is polled every 5 ms, so it may rest on state that sends no signal. It runs
    // again on each tick and once more at the end, so side effects in it would repeat.
    QObject::connect(&tick, &QTimer::timeout, &loop, [&] {
        if (cond() || clock.elapsed() > timeoutMs)
            loop.quit();
    });
    tick.start();
    loop.exec();
    // Asked afresh, because the loop ends the same way on success and on timeout.
    return cond();
}

// Starts on a blank page unless told otherwise (then on the new-tab page).
inline QStringList headlessArguments(const QString &profileDir, const QStringList &extra = {},
                                     bool blankStart = true)
{
    // With the debugging pipe, DevTools messages travel over inherited file descriptors, so no
    // port is opened that two browsers could both want.
    QStringList arguments{QStringLiteral("--headless"),
                          QStringLiteral("--user-data-dir=") + profileDir,
                          QStringLiteral("--remote-debugging-pipe"),
                          QStringLiteral("--no-first-run"),
                          QStringLiteral("--disable-background-networking"),
                          QStringLiteral("--disable-component-update"),
                          QStringLiteral("--disable-sync"),
                          QStringLiteral("--disable-quic"),
                          QStringLiteral("--disable-gpu"),
                          QStringLiteral("--user-agent=") + DesktopUserAgent};
    // Chromium refuses to start as root while its sandbox is on.
    if (::geteuid() == 0)
        arguments << QStringLiteral("--no-sandbox");
    arguments << extra;
    if (blankStart)
        arguments << QStringLiteral("about:blank");
    return arguments;
}

// A headless Chromium with its own profile, attached to its page, with waiting helpers.
class BrowserUnderTest
{
public:
    // Throws nothing on failure: the reason is left in error, so a test checks ready() before its
    // first call. A failed start returns before the attach.
    explicit BrowserUnderTest(const QStringList &extraArguments = {}, bool blankStart = true)
    {
        if (!browser.start(ChromiumExecutable,
                           headlessArguments(profile.path(), extraArguments, blankStart), &error))
            return;
        const DevToolsReply attached = wait([&](auto done) { browser.page()->attach(done); });
        if (!attached.ok)
            error = QStringLiteral("attach failed: ") + attached.errorMessage;
    }
    bool ready() const { return error.isEmpty(); }

    // Runs an asynchronous call and waits for its one reply (the reply itself ends the wait).
    DevToolsReply wait(const std::function<void(DevToolsConnection::ReplyHandler)> &call,
                       int timeoutMs = 60000)
    {
        QEventLoop loop;
        // Shared with the handler, since a reply may come after the timeout, when this stack frame
        // is gone. The weak loop pointer is null by then and the late reply lands in a slot nobody
        // reads.
        auto reply = std::make_shared<std::optional<DevToolsReply>>();
        call([reply, waiting = QPointer<QEventLoop>(&loop)](const DevToolsReply &r) {
            *reply = r;
            if (waiting)
                waiting->quit();
        });
        // The call may have replied before returning. Its quit() then hit a loop that was not
        // running and had no effect, so entering the loop now would last the whole timeout.
        if (!reply->has_value()) {
            // The loop is the timer's context, so a pending timer cannot fire on a loop already
            // destroyed.
            QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
            loop.exec();
        }
        if (!reply->has_value())
            return DevToolsReply::failure(QStringLiteral("no reply within the test's wait"));
        return **reply;
    }
    DevToolsReply evaluate(const QString &script)
    {
        return wait([&](auto done) { browser.page()->evaluate(script, done); });
    }
    DevToolsReply navigate(const QString &url)
    {
        return wait([&](auto done) { browser.page()->navigate(url, done); });
    }
    bool closeAndWait(int timeoutMs = 30000)
    {
        browser.close();
        return waitUntil([&] { return browser.state() == ChromiumBrowser::State::Closed; },
                         timeoutMs);
    }

    // Declared before browser and so destroyed after it: the profile folder outlives the browser
    // object that uses it.
    QTemporaryDir profile;
    ChromiumBrowser browser;
    QString error;
};

// Whether any of these processes (pid, start time) still runs.
inline QList<qint64> stillAlive(const QList<QPair<qint64, qint64>> &processes)
{
    QList<qint64> alive;
    // The system reuses pids; the start time tells the recorded process from a later one with the
    // same number.
    for (const auto &[pid, started] : processes)
        if (ProcessTable::isAlive(pid, started))
            alive << pid;
    return alive;
}

inline QList<QPair<qint64, qint64>> snapshot(const ChromiumProcess &process)
{
    QList<QPair<qint64, qint64>> result;
    // A process that ends between the listing and the lookup has no entry and is left out.
    for (const qint64 pid : process.processIds())
        if (const auto entry = ProcessTable::entry(pid))
            result.append({pid, entry->startTime});
    return result;
}

// Answers each request from a table of paths; records what it was sent. As a proxy it first
// demands Basic proxy credentials (the request line then carries the whole address).
class TestHttpServer
{
public:
    struct Request
    {
        QByteArray method;
        QByteArray target;
        QMap<QByteArray, QByteArray> headers; // names in lower case
        QByteArray path() const
        {
            return target.startsWith("http") ? QUrl(QString::fromLatin1(target)).path().toLatin1()
                                             : target.split('?').value(0);
        }
    };
    struct Response
    {
        int status = 200;
        QByteArray head; // extra header lines, each ending in CRLF
        QByteArray body;
    };

    TestHttpServer()
    {
        // No port is given, so the system picks a free one; url() and port() tell which.
        m_server.listen(QHostAddress::LocalHost);
        QObject::connect(&m_server, &QTcpServer::newConnection, &m_server, [this] {
            // One signal may stand for several waiting connections, hence the loop.
            while (QTcpSocket *socket = m_server.nextPendingConnection())
                serve(socket);
        });
    }

    void route(const QByteArray &path, const Response &response) { m_routes[path] = response; }
    void requireProxyCredentials(const QByteArray &user, const QByteArray &password)
    {
        // The whole header value is kept for a plain comparison in answer(): user "u" and password
        // "p" give "Basic dTpw".
        m_proxyAuthorization = "Basic " + (user + ':' + password).toBase64();
    }
    QString url(const QString &path) const
    {
        return QStringLiteral("http://127.0.0.1:%1%2").arg(m_server.serverPort()).arg(path);
    }
    quint16 port() const { return m_server.serverPort(); }

    // In order of arrival, including requests answered with 404 or 407.
    QList<Request> requests;

private:
    void serve(QTcpSocket *socket)
    {
        QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        // Belongs to one connection and lives as long as its handler. A request head may arrive in
        // pieces, so the bytes are kept between reads.
        auto buffer = std::make_shared<QByteArray>();
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, buffer] {
            buffer->append(socket->readAll());
            // A connection stays open for more requests, and one read may bring several heads.
            // What follows the blank line is read as the next head, so this suits requests without
            // a body.
            while (buffer->contains("\r\n\r\n")) {
                const qsizetype end = buffer->indexOf("\r\n\r\n");
                const Request request = parse(buffer->left(end));
                buffer->remove(0, end + 4);
                requests.append(request);
                socket->write(answer(request));
            }
        });
    }

    static Request parse(const QByteArray &head)
    {
        const QList<QByteArray> lines = head.split('\n');
        const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
        Request request{first.value(0), first.value(1), {}};
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const qsizetype colon = lines[i].indexOf(':');
            if (colon > 0)
                request.headers[lines[i].left(colon).trimmed().toLower()] =
                    lines[i].mid(colon + 1).trimmed();
        }
        return request;
    }

    QByteArray answer(const Request &request) const
    {
        Response response{404, {}, "not found"};
        // Credentials come before routes: without them even a known path gets 407. While none are
        // required the check is skipped.
        if (!m_proxyAuthorization.isEmpty() &&
            request.headers.value("proxy-authorization") != m_proxyAuthorization)
            response = {407, "Proxy-Authenticate: Basic realm=\"rz-proxy\"\r\n", "proxy login"};
        else if (m_routes.contains(request.path()))
            response = m_routes.value(request.path());
        // Content-Length marks the end of the body on a connection that stays open. The max-age
        // lets the browser reuse a page for an hour, so a repeated load may not show up in
        // requests.
        return "HTTP/1.1 " + QByteArray::number(response.status) + " Test\r\n" + response.head +
               "Content-Length: " + QByteArray::number(response.body.size()) +
               "\r\nCache-Control: max-age=3600\r\n\r\n" + response.body;
    }

    QTcpServer m_server;
    QMap<QByteArray, Response> m_routes;
    QByteArray m_proxyAuthorization;
};

} // namespace devtools_test
