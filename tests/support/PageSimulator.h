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
// change only after a scan or an accepted pairing code, the login kept in localStorage) and
// emulating the WhatsApp Web internals the shipped page script "js.abr" binds to (module
// registry, collections, send and group actions, connection state), plus control endpoints
// through which a test plays the phone's part and reads back what reached the page. WhatsApp
// itself is never contacted.
//
// A call record is what reached one of the emulated internals, named after the gateway
// operation it serves, with the arguments as the internal received them: a text that reaches
// the send action is {"sendMessageToID", [chat, body]}, a file {"sendImage", [data URI, chat,
// file name, caption]}, a place {"sendLocation", [chat, {lat, lng, name, address}]} (numbers),
// a card {"sendContact", [chat, contact]}, a poll {"sendPool", [chat, title, [options]]}, a
// participant change {"addParticipant", [group, ids joined by commas]}, a join
// {"joinGroupViaLink", [code]}, a number check {"queryExists", [id]}; read marks, deletes,
// profile and invite-link actions under their WAPI names. Queries that only read the page's
// collections reach no action: their answers are in consoleLines().
//
// Control endpoints (all JSON):
//   POST /control/scan        the phone reads the shown QR code (409 when none is shown)
//   POST /control/pair        {"code"}: the phone takes the pairing code the page asked for
//                             (409 when the page asked for no such code)
//   POST /control/logout      the phone ends the session
//   POST /control/push        an event for the page: {"type":"unread","chatId","body","author"},
//                             {"type":"connection","connected"}, {"type":"call","from"},
//                             {"type":"account","fields"}, {"type":"invoke","fn","args","answer"},
//                             {"type":"reload"}, {"type":"remove","entries":[module or
//                             module.export]} (kept for every later page load)
//   GET  /control/calls       what reached the emulated internals: [{"name","args"}]
//   DELETE /control/calls     forgets them
//   GET  /control/console     every console line of the page
//   GET  /control/state       {"view","qrToken","qrDataUriLength","titles","errors"}
// The page itself uses GET /control/config, GET /control/events and POST /control/report.
//
// The login lives in the browser profile's localStorage, which belongs to the page's origin:
// a test that restarts the simulator and expects the browser still logged in must reuse the port.
// Events that need a logged-in account (unread, connection, call, account) wait in the page
// until the login; invoke waits until window.WAPI exists. A logout from the phone first takes
// the login from the emulated internals (the socket goes UNPAIRED, the stream back to QR), then
// clears localStorage and reloads, as the page does.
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
    static QString pageScriptPath(); // the shipped js.abr the page loads and gateways copy
    QString url() const;             // "http://127.0.0.1:<port>/", the page
    QString scriptUrl() const;       // the shipped page script, for a download test
    quint16 port() const;

    // The phone's side. scan() answers false when no page shows a QR code.
    bool scan();
    // The code the page asked WhatsApp for ("link with phone number"), empty when none; pair()
    // types it on the phone: false unless the page shows its QR screen and asked for that code.
    QString pairingCode() const;
    bool pair(const QString &code);
    // The page lacks a module of its module registry ("WAWebSendTextMsgChatAction") or one
    // export ("WAWebSendTextMsgChatAction.sendTextMsgToChat") from now on, also after reloads.
    void removeBinding(const QString &moduleOrExport);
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
    // The page loads js.abr itself when it loads (tests that drive the page without DevTools).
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
