#pragma once

#include "browser/devtools/DevToolsConnection.h"

#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <functional>

// The one page the system drives, through a flattened DevTools session on a connection. Console
// lines and title changes of the page's main document reach the owner as signals on the UI
// thread, in the order the page produced them. Every helper with a handler answers through it
// exactly once, never from inside the call. Used from the UI thread only.
class DevToolsPage : public QObject
{
    Q_OBJECT
public:
    using ReplyHandler = DevToolsConnection::ReplyHandler;
    using ScreenshotHandler = std::function<void(const DevToolsReply &, const QByteArray &png)>;

    explicit DevToolsPage(DevToolsConnection *connection, QObject *parent = nullptr);

    // Attaches to the browser's blank start page (or opens one), closes any other start page,
    // enables the Runtime and Page domains and installs the title observer.
    void attach(ReplyHandler done);
    bool isAttached() const { return !m_sessionId.isEmpty(); }
    QString sessionId() const { return m_sessionId; }

    // Runs a script in the main frame, nothing awaited.
    void evaluate(const QString &script);
    // Runs a script in the main frame; the reply's result is the remote object of the value
    // (value() gives it), a thrown exception is an error carrying its text.
    void evaluate(const QString &script, ReplyHandler done);
    // Runs a script in the main frame and answers once the page has run it (its value stays in
    // the page): a script the page took is told apart from one lost with the page.
    void execute(const QString &script, ReplyHandler done);
    // A cheap evaluation that must be answered within timeoutMs: the page and the browser
    // process in front of it are alive and not frozen.
    void ping(int timeoutMs, ReplyHandler done);
    // Answers once the navigation has been committed, or with the network error.
    void navigate(const QString &url, ReplyHandler done = {});
    void reload(bool ignoreCache = true, ReplyHandler done = {});
    void stopLoading();
    // Headers sent with every request of the page (name to text value); an empty object
    // removes them.
    void setExtraHttpHeaders(const QJsonObject &headers, ReplyHandler done = {});
    void setUserAgent(const QString &userAgent, ReplyHandler done = {});
    // CSS zoom of the page, kept across navigations; 1 restores the page's own size.
    void setZoom(double factor, ReplyHandler done = {});
    void captureScreenshot(ScreenshotHandler done);
    // Answers proxy authentication challenges with these credentials. Requests of the page
    // are intercepted and continued for this; challenges from web servers are never answered
    // with them.
    void setProxyCredentials(const QString &user, const QString &password, ReplyHandler done = {});
    void clearProxyCredentials(ReplyHandler done = {});

Q_SIGNALS:
    // A console API call of the page (level: "log", "error", ...), its arguments as one text.
    void consoleMessage(const QString &level, const QString &text);
    void titleChanged(const QString &title);
    void loaded();
    // The main frame committed a new document (a navigation, a reload, a history step): what
    // ran in the old one, the page script among it, is gone.
    void mainFrameNavigated(const QString &url);
    void crashed();
    void detached(const QString &reason);
    // The page answered a command (a result or an error of its own): it is alive, if busy.
    void answered();
    // The proxy refused the credentials; the request was cancelled instead of retried.
    void proxyAuthenticationFailed(const QString &url);

private:
    void useStartPage(const QJsonObject &targets, ReplyHandler done);
    void attachTo(const QString &targetId, const QStringList &others, ReplyHandler done);
    void prepareSession(ReplyHandler done);
    void command(const QString &method, const QJsonObject &params, ReplyHandler done,
                 int timeoutMs = DevToolsConnection::UseDefaultTimeout);
    void commands(const QList<QPair<QString, QJsonObject>> &list, ReplyHandler done);
    void onEvent(const QString &method, const QJsonObject &params, const QString &sessionId);
    void onAuthRequired(const QJsonObject &params);
    ReplyHandler bound(ReplyHandler handler);
    QString titleObserverScript() const;

    QPointer<DevToolsConnection> m_connection;
    QString m_sessionId;
    QString m_bindingName;
    QString m_zoomScriptId;
    int m_zoomGeneration = 0;
    QString m_proxyUser;
    QString m_proxyPassword;
    QSet<QString> m_authAnswered; // requests already given the credentials once
};
