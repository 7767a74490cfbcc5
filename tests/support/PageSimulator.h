#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

// An offline stand-in for WhatsApp Web: a small HTTP server on 127.0.0.1 that serves a page
// honouring the page contract (QR code in the first canvas while logged out, the fourth title
// change only after a scan, the login kept in localStorage) and the page script fixture
// "js.abr", plus control endpoints through which a test plays the phone's part and reads back
// what the page did. WhatsApp itself is never contacted.
//
// Control endpoints (all JSON):
//   POST /control/scan        the phone reads the shown QR code (409 when none is shown)
//   POST /control/logout      the phone ends the session
//   POST /control/push        an event for the page: {"type":"unread","chatId","body","author"},
//                             {"type":"connection","connected"}, {"type":"call","from"},
//                             {"type":"account","fields"}, {"type":"invoke","fn","args","answer"},
//                             {"type":"reload"}
//   GET  /control/calls       every WAPI call the page received: [{"name","args"}]
//   DELETE /control/calls     forgets them
//   GET  /control/console     every answer line the page script wrote
//   GET  /control/state       {"view","qrToken","qrDataUriLength","titles","errors"}
// The page itself uses GET /control/config, GET /control/events and POST /control/report.
//
// The login lives in the browser profile's localStorage, which belongs to the page's origin:
// a test that restarts the simulator and expects the browser still logged in must reuse the port.
// Events that need a logged-in account (unread, connection, call, account) wait in the page
// until the login; invoke waits until window.WAPI exists.
//
// The server runs on a thread of its own, so a test may block while the browser talks to it.
// Every method is thread-safe.
class PageSimulator
{
public:
    struct Call
    {
        QString name;
        QJsonArray args;
    };

    // Listens on 127.0.0.1:port (0: a free port). root holds the page files; throws
    // std::runtime_error when it cannot listen or a page file is missing.
    explicit PageSimulator(quint16 port = 0, const QString &root = defaultRoot());
    ~PageSimulator();
    PageSimulator(const PageSimulator &) = delete;
    PageSimulator &operator=(const PageSimulator &) = delete;

    static QString defaultRoot();
    QString url() const;       // "http://127.0.0.1:<port>/", the page
    QString scriptUrl() const; // the page script fixture, for a download test
    quint16 port() const;

    // The phone's side. scan() answers false when no page shows a QR code.
    bool scan();
    void logout();
    void pushUnread(const QString &chatId, const QString &body, const QString &author = {});
    void pushConnection(bool connected);
    void pushDisconnect() { pushConnection(false); }
    void pushIncomingCall(const QString &from);
    void pushAccount(const QJsonObject &fields); // e.g. {"battery": 12}
    void reload();
    // Runs window.WAPI.<function>(args...) (or one of the page script's globals) in the page
    // once the page script is loaded; a promise result is answered with SetConsoleMessage
    // under answerName, as the gateway's number check does. For tests without DevTools.
    void invoke(const QString &function, const QJsonArray &args = {},
                const QString &answerName = {});

    // Read by the page when it loads.
    void setQrRefreshMs(int ms);
    // The page loads js.abr itself once logged in (tests that drive the page without DevTools).
    void setAutoInject(bool on);

    // What the page did.
    std::vector<Call> calls() const;
    std::vector<Call> calls(const QString &name) const;
    void clearCalls();
    QStringList consoleLines() const;
    QStringList titles() const; // every title of the page in order, the first one included
    QString view() const;       // "qr", "loading", "app"; empty before the page reported
    QString qrToken() const;    // text of the QR code shown; empty when none
    int qrDataUriLength() const;
    QStringList errors() const; // failures the page reported

    // Waits until condition() holds, servicing Qt events meanwhile; false on time-out.
    bool waitFor(const std::function<bool()> &condition, int timeoutMs = 30000) const;
    bool waitForView(const QString &view, int timeoutMs = 30000) const;
    bool waitForCall(const QString &name, int timeoutMs = 30000) const;
    // Waits for a console line from index fromLine on that contains fragment; returns it, or
    // an empty text on time-out.
    QString waitForConsole(const QString &fragment, int fromLine = 0, int timeoutMs = 30000) const;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};
