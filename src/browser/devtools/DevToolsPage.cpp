/*
 * Drives one browser page by turning calls into DevTools commands and browser events into Qt
 * signals. Attaching runs as a chain of replies: list the targets, pick or create a blank page,
 * attach to it, then enable domains and install the title script. The session id obtained on the
 * way gates the rest: page commands fail without it, and events are ignored unless they belong to
 * that session. Title changes travel from an injected script through a randomly named binding back
 * into the event handler. Zoom and proxy login keep state between calls, so late replies and
 * repeated challenges are checked against it.
 */
#include "browser/devtools/DevToolsPage.h"

#include "util/UiThread.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QRandomGenerator>
#include <memory>

namespace {

// Compared with a target's url as a whole string, so a blank page with anything appended to its
// address does not count as blank.
const QString BlankPage = QStringLiteral("about:blank");
// Bounds the set of request ids that were given proxy credentials, since ids are not removed from
// it one by one when their requests finish.
constexpr int MaxRememberedAuthRequests = 4096;

QString s(const char *latin1)
{
    return QString::fromLatin1(latin1);
}

// Reports every change of the top document's title through the binding, in order: the setter
// catches each assignment at once (several in one task included), the observer catches edits of
// the <title> element. Watching only <head> keeps the observer off the page's busy body.
const char TitleObserverTemplate[] = R"JS((function () {
  var name = '%1';
  if (window !== window.top || Object.prototype.hasOwnProperty.call(window, name + '_on')) return;
  Object.defineProperty(window, name + '_on', { value: true });
  var bound = window[name];
  var last = document.title;
  function report() {
    var title = document.title;
    if (title === last) return;
    last = title;
    var send = typeof bound === 'function' ? bound : window[name];
    if (typeof send === 'function') send(title);
  }
  var native = Object.getOwnPropertyDescriptor(Document.prototype, 'title');
  if (native && native.set) {
    Object.defineProperty(document, 'title', {
      configurable: true, enumerable: true,
      get: function () { return native.get.call(this); },
      set: function (value) { native.set.call(this, value); report(); }
    });
  }
  var waitingForHead = false;
  var observer = new MutationObserver(function () {
    report();
    if (waitingForHead && document.head) watchHead();
  });
  function watchHead() {
    observer.disconnect();
    waitingForHead = false;
    observer.observe(document.head, { childList: true, subtree: true, characterData: true });
  }
  if (document.head) {
    watchHead();
  } else {
    waitingForHead = true;
    observer.observe(document, { childList: true, subtree: true });
  }
})();)JS";

// Registered for new documents, this can run before the root element exists; then it waits for the
// document's first child and applies the zoom there. Frames are skipped because zooming the top
// root already scales them. A zoom of '1' clears the inline style instead of setting it.
const char ZoomTemplate[] = R"JS((function () {
  if (window !== window.top) return;
  var zoom = '%1';
  function apply() {
    var root = document.documentElement;
    if (!root) return false;
    root.style.zoom = zoom === '1' ? '' : zoom;
    return true;
  }
  if (!apply())
    new MutationObserver(function (records, observer) { if (apply()) observer.disconnect(); })
      .observe(document, { childList: true });
})();)JS";

// One console argument as text, the way a console shows it.
QString argumentText(const QJsonObject &argument)
{
    // The order of the checks matters: strings go out without JSON quotes, and null must be caught
    // by its subtype because its type is "object".
    const QString type = argument.value(s("type")).toString();
    const QJsonValue value = argument.value(s("value"));
    if (type == s("string"))
        return value.toString();
    if (type == s("undefined"))
        return s("undefined");
    if (argument.value(s("subtype")).toString() == s("null"))
        return s("null");
    // unserializableValue comes first, as it holds what JSON cannot carry, such as NaN or -0.
    // Numbers, functions and objects normally end here through their description.
    for (const char *key : {"unserializableValue", "description"})
        if (argument.contains(s(key)))
            return argument.value(s(key)).toString();
    if (value.isUndefined())
        return type;
    // QJsonDocument holds only arrays and objects, so the value is wrapped in an array and the
    // brackets are cut off again: true becomes [true], then true.
    return QString::fromUtf8(
        QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact).mid(1).chopped(1));
}

// Hands a failed reply on to the caller's handler; true when it did.
bool passedOnFailure(const DevToolsReply &reply, const DevToolsPage::ReplyHandler &done)
{
    if (reply.ok)
        return false;
    // A missing handler still yields true below, so the caller stops its chain on a failure
    // whether or not anyone is listening.
    if (done)
        done(reply);
    return true;
}

} // namespace

DevToolsPage::DevToolsPage(DevToolsConnection *connection, QObject *parent)
    : QObject(parent), m_connection(connection)
{
    // The random part is padded to 16 hex digits, so 255 would end in 00000000000000ff. This makes
    // a clash with a global of the page's own very unlikely.
    m_bindingName = QStringLiteral("__rzTitle%1")
                        .arg(QRandomGenerator::system()->generate64(), 16, 16, QLatin1Char('0'));
    // Connected before any session exists; onEvent drops what arrives until attachTo has stored
    // the session id.
    connect(connection, &DevToolsConnection::eventReceived, this, &DevToolsPage::onEvent);
}

DevToolsPage::ReplyHandler DevToolsPage::bound(ReplyHandler handler)
{
    // An empty handler must stay empty: wrapped in a lambda it would look like a real one, and
    // send() would keep a pending entry for a fire-and-forget command.
    if (!handler)
        return {};
    // The connection can outlive this page, and the handlers capture a raw this. The guarded
    // pointer turns a reply that arrives after the page's destruction into a no-op.
    return [self = QPointer<DevToolsPage>(this),
            handler = std::move(handler)](const DevToolsReply &r) {
        if (self)
            handler(r);
    };
}

void DevToolsPage::command(const QString &method, const QJsonObject &params, ReplyHandler done,
                           int timeoutMs)
{
    // The connection is held by a guarded pointer and may already be gone. The failure goes
    // through the event loop, so the caller's handler does not run inside this call.
    if (!m_connection || m_sessionId.isEmpty()) {
        DevToolsConnection::failLater(
            this, std::move(done), QStringLiteral("%1 not sent: no page is attached").arg(method));
        return;
    }
    // Only commands with a handler can lead to answered(). The signal is emitted before the
    // handler runs, so listeners know the page is alive by the time the result is processed.
    if (done) {
        done = [this, done = std::move(done)](const DevToolsReply &reply) {
            if (reply.ok || reply.errorCode != 0) // not our own timeout or a lost pipe
                Q_EMIT answered();
            done(reply);
        };
    }
    m_connection->send(method, params, m_sessionId, bound(std::move(done)), timeoutMs);
}

// Sends the commands back to back (the browser runs them in order) and answers once: the first
// error, or the last command's result.
void DevToolsPage::commands(const QList<QPair<QString, QJsonObject>> &list, ReplyHandler done)
{
    // Shared by the reply lambdas of one batch and freed with the last of them. The list must not
    // be empty, because only a reply can trigger the answer.
    struct State
    {
        qsizetype remaining;
        bool answered = false;
        ReplyHandler done;
    };
    auto state = std::make_shared<State>(State{list.size(), false, std::move(done)});
    for (const auto &[method, params] : list) {
        command(method, params, [state](const DevToolsReply &reply) {
            --state->remaining;
            // With five commands of which the third fails, remaining is 2 and the error is passed
            // on; replies four and five then stop here. If all succeed, the first four stop here
            // and the fifth, with remaining 0, answers. A failure does not hold back later
            // commands, which were already sent.
            if (state->answered || (reply.ok && state->remaining > 0))
                return;
            state->answered = true;
            if (state->done)
                state->done(reply);
        });
    }
}

void DevToolsPage::attach(ReplyHandler done)
{
    if (!m_connection) {
        DevToolsConnection::failLater(this, std::move(done), s("no DevTools connection"));
        return;
    }
    // Sent on the connection directly with an empty session id: this is a browser-level command,
    // and command() would refuse it before a session exists.
    m_connection->send(s("Target.getTargets"), {}, {},
                       bound([this, done](const DevToolsReply &reply) {
                           if (!passedOnFailure(reply, done))
                               useStartPage(reply.result, done);
                       }));
}

// A start page other than a blank one (the new-tab page) navigates on its own and would cut the
// session's first commands short: such pages are replaced by a blank page of our own.
void DevToolsPage::useStartPage(const QJsonObject &targets, ReplyHandler done)
{
    QString chosen;
    QStringList others;
    for (const QJsonValue &item : targets.value(s("targetInfos")).toArray()) {
        const QJsonObject target = item.toObject();
        // Other target kinds, such as workers, are neither attached to nor closed.
        if (target.value(s("type")).toString() != s("page"))
            continue;
        const QString id = target.value(s("targetId")).toString();
        // The first blank page wins and further blank ones are closed like the rest. For a new-tab
        // page A and blank pages B and C, chosen is B and others holds A and C.
        if (chosen.isEmpty() && target.value(s("url")).toString() == BlankPage)
            chosen = id;
        else
            others << id;
    }
    if (!chosen.isEmpty()) {
        attachTo(chosen, others, done);
        return;
    }
    // The new page is created before any old one is closed, so the browser is not left without a
    // page in between.
    m_connection->send(s("Target.createTarget"), {{s("url"), BlankPage}}, {},
                       bound([this, others, done](const DevToolsReply &created) {
                           if (!passedOnFailure(created, done))
                               attachTo(created.result.value(s("targetId")).toString(), others,
                                        done);
                       }));
}

void DevToolsPage::attachTo(const QString &targetId, const QStringList &others, ReplyHandler done)
{
    // In flatten mode the session's messages travel on this same connection, marked with its
    // session id, which is what send() and onEvent rely on.
    const QJsonObject params{{s("targetId"), targetId}, {s("flatten"), true}};
    m_connection->send(
        s("Target.attachToTarget"), params, {},
        bound([this, others, done](const DevToolsReply &reply) {
            if (passedOnFailure(reply, done))
                return;
            // Must be set before prepareSession, whose commands would otherwise fail as not
            // attached. The other pages are closed only now, so a failed attach leaves them open.
            m_sessionId = reply.result.value(s("sessionId")).toString();
            for (const QString &other : others)
                m_connection->send(s("Target.closeTarget"), {{s("targetId"), other}});
            prepareSession(done);
        }));
}

void DevToolsPage::prepareSession(ReplyHandler done)
{
    const QString observer = titleObserverScript();
    // The binding has to exist before the observer script that calls it. The script is then
    // installed twice: registered for future documents and evaluated in the current one. If a
    // document receives both, the marker property in the script makes the second run return at
    // once.
    commands({{s("Page.enable"), {}},
              {s("Runtime.enable"), {}},
              {s("Runtime.addBinding"), {{s("name"), m_bindingName}}},
              {s("Page.addScriptToEvaluateOnNewDocument"), {{s("source"), observer}}},
              {s("Runtime.evaluate"), {{s("expression"), observer}}}},
             std::move(done));
}

QString DevToolsPage::titleObserverScript() const
{
    // arg() replaces each %1 in the template with the name; any other percent sign followed by a
    // digit in the script would be taken for a placeholder too.
    return QString::fromLatin1(TitleObserverTemplate).arg(m_bindingName);
}

void DevToolsPage::evaluate(const QString &script)
{
    command(s("Runtime.evaluate"), {{s("expression"), script}}, {});
}

void DevToolsPage::evaluate(const QString &script, ReplyHandler done)
{
    const QJsonObject params{{s("expression"), script}, {s("returnByValue"), true}};
    // The protocol reports a thrown exception inside a successful reply, so reply.ok alone does
    // not mean that the script ran through.
    command(s("Runtime.evaluate"), params, [done](const DevToolsReply &reply) {
        if (!done)
            return;
        if (!reply.ok) {
            done(reply);
            return;
        }
        const QJsonObject exception = reply.result.value(s("exceptionDetails")).toObject();
        if (!exception.isEmpty()) {
            QString text =
                exception.value(s("exception")).toObject().value(s("description")).toString();
            // Some thrown values come without a description; the general text of the exception
            // details stands in for it.
            if (text.isEmpty())
                text = exception.value(s("text")).toString();
            done(DevToolsReply::failure(text));
            return;
        }
        done(DevToolsReply::success(reply.result.value(s("result")).toObject()));
    });
}

void DevToolsPage::execute(const QString &script, ReplyHandler done)
{
    // Unlike evaluate() with a handler, this does not look at exceptionDetails: a script that
    // threw still counts as run. Without returnByValue the result is not serialized either.
    command(s("Runtime.evaluate"), {{s("expression"), script}}, std::move(done));
}

void DevToolsPage::ping(int timeoutMs, ReplyHandler done)
{
    // A constant expression touches nothing in the page, so the time to the answer reflects only
    // how responsive the page is.
    command(s("Runtime.evaluate"), {{s("expression"), s("0")}, {s("returnByValue"), true}},
            std::move(done), timeoutMs);
}

void DevToolsPage::navigate(const QString &url, ReplyHandler done)
{
    // The reply waits for the server, which may be slow; the network stack bounds that itself.
    command(
        s("Page.navigate"), {{s("url"), url}},
        [done](const DevToolsReply &reply) {
            if (!done)
                return;
            // A navigation that fails on the network still gets a successful reply, with errorText
            // filled in; it is turned into a failure here. Protocol errors pass through unchanged.
            const QString error = reply.result.value(s("errorText")).toString();
            done(reply.ok && !error.isEmpty() ? DevToolsReply::failure(error) : reply);
        },
        DevToolsConnection::NoTimeout);
}

void DevToolsPage::reload(bool ignoreCache, ReplyHandler done)
{
    command(s("Page.reload"), {{s("ignoreCache"), ignoreCache}}, std::move(done));
}

void DevToolsPage::stopLoading()
{
    command(s("Page.stopLoading"), {}, {});
}

// The browser only applies extra headers while the Network domain is enabled.
void DevToolsPage::setExtraHttpHeaders(const QJsonObject &headers, ReplyHandler done)
{
    const QPair<QString, QJsonObject> set{s("Network.setExtraHTTPHeaders"),
                                          {{s("headers"), headers}}};
    // The order differs on purpose: to remove headers, the empty set goes out while the domain is
    // still enabled; to set them, the domain is enabled first. The handler gets the first error or
    // the second command's result.
    if (headers.isEmpty())
        commands({set, {s("Network.disable"), {}}}, std::move(done));
    else
        commands({{s("Network.enable"), {}}, set}, std::move(done));
}

void DevToolsPage::setUserAgent(const QString &userAgent, ReplyHandler done)
{
    command(s("Emulation.setUserAgentOverride"), {{s("userAgent"), userAgent}}, std::move(done));
}

void DevToolsPage::setZoom(double factor, ReplyHandler done)
{
    // Checked up front so that a call without a page leaves the stored script id and the
    // generation untouched.
    if (!isAttached()) {
        DevToolsConnection::failLater(this, std::move(done),
                                      s("Zoom not set: no page is attached"));
        return;
    }
    // Up to six significant digits without trailing zeros: 1.25 gives "1.25" and 1.0 gives "1",
    // the value the script compares with to clear the zoom.
    const QString script = QString::fromLatin1(ZoomTemplate).arg(QString::number(factor, 'g', 6));
    const auto remove = [this](const QString &identifier) {
        command(s("Page.removeScriptToEvaluateOnNewDocument"), {{s("identifier"), identifier}}, {});
    };
    // The registered script of the previous zoom must go, or it would keep running in each new
    // document beside the new one.
    if (!m_zoomScriptId.isEmpty())
        remove(m_zoomScriptId);
    m_zoomScriptId.clear();
    // Raised for a factor of 1 as well, so that a registration still on its way is discarded. If
    // 1.5 is followed by 2 before any reply, the first reply carries generation 1 against a
    // current 2 and its script is removed; the second one is stored.
    const int generation = ++m_zoomGeneration;
    if (factor != 1.0) {
        command(s("Page.addScriptToEvaluateOnNewDocument"), {{s("source"), script}},
                [this, generation, remove](const DevToolsReply &reply) {
                    const QString identifier = reply.result.value(s("identifier")).toString();
                    // A later zoom was set before this script was registered: it is stale.
                    if (generation != m_zoomGeneration)
                        remove(identifier);
                    else
                        m_zoomScriptId = identifier;
                });
    }
    // The registered script only affects later documents, so the current one is changed by this
    // evaluation. The caller's handler follows this reply, not that of the registration.
    evaluate(script, std::move(done));
}

void DevToolsPage::captureScreenshot(ScreenshotHandler done)
{
    command(
        s("Page.captureScreenshot"), {{s("format"), s("png")}}, [done](const DevToolsReply &reply) {
            // On failure the reply has no data, so the handler gets the error together with an
            // empty byte array; check reply.ok before using the image.
            if (done)
                done(reply,
                     QByteArray::fromBase64(reply.result.value(s("data")).toString().toLatin1()));
        });
}

void DevToolsPage::setProxyCredentials(const QString &user, const QString &password,
                                       ReplyHandler done)
{
    // Stored before interception is enabled, so the first challenge already finds them. The
    // answered set is cleared because a refusal of the old credentials says nothing about the new
    // ones.
    m_proxyUser = user;
    m_proxyPassword = password;
    m_authAnswered.clear();
    const QJsonArray everything{QJsonObject{{s("urlPattern"), s("*")}}};
    // The pattern matches all requests, so each one is paused by the browser until onEvent
    // continues it.
    command(s("Fetch.enable"), {{s("handleAuthRequests"), true}, {s("patterns"), everything}},
            std::move(done));
}

void DevToolsPage::clearProxyCredentials(ReplyHandler done)
{
    // Cleared before the command is sent: a challenge that still arrives before interception ends
    // is cancelled instead of answered with old credentials.
    m_proxyUser.clear();
    m_proxyPassword.clear();
    m_authAnswered.clear();
    command(s("Fetch.disable"), {}, std::move(done));
}

void DevToolsPage::onEvent(const QString &method, const QJsonObject &params,
                           const QString &sessionId)
{
    if (m_sessionId.isEmpty())
        return;
    if (sessionId.isEmpty()) {
        // With flattened sessions the browser reports the end of ours on its own session.
        if (method == s("Target.detachedFromTarget") &&
            params.value(s("sessionId")).toString() == m_sessionId) {
            // Cleared before the signal, so a slot that asks isAttached() gets false and new
            // commands fail locally instead of going to a dead session.
            m_sessionId.clear();
            Q_EMIT detached(s("the page was closed or detached"));
        }
        return;
    }
    if (sessionId != m_sessionId)
        return;
    if (method == s("Runtime.consoleAPICalled")) {
        QStringList parts;
        for (const QJsonValue &argument : params.value(s("args")).toArray())
            parts << argumentText(argument.toObject());
        Q_EMIT consoleMessage(params.value(s("type")).toString(), parts.join(QLatin1Char(' ')));
    } else if (method == s("Runtime.bindingCalled")) {
        // Bindings with other names may report here too; only ours carries titles, with the new
        // title as its payload.
        if (params.value(s("name")).toString() == m_bindingName)
            Q_EMIT titleChanged(params.value(s("payload")).toString());
    } else if (method == s("Fetch.requestPaused")) {
        // Paused requests wait until they are continued, so without this line pages would stop
        // loading while proxy credentials are set.
        command(s("Fetch.continueRequest"), {{s("requestId"), params.value(s("requestId"))}}, {});
    } else if (method == s("Fetch.authRequired")) {
        onAuthRequired(params);
    } else if (method == s("Page.loadEventFired")) {
        Q_EMIT loaded();
    } else if (method == s("Page.frameNavigated")) {
        // Frames inside the page carry their parent; only the top document counts.
        const QJsonObject frame = params.value(s("frame")).toObject();
        if (!frame.contains(s("parentId")))
            Q_EMIT mainFrameNavigated(frame.value(s("url")).toString());
    } else if (method == s("Inspector.targetCrashed")) {
        Q_EMIT crashed();
    } else if (method == s("Inspector.detached")) {
        // e.g. "Render process gone.": the session will not answer again
        Q_EMIT detached(params.value(s("reason")).toString());
    }
}

void DevToolsPage::onAuthRequired(const QJsonObject &params)
{
    const QString requestId = params.value(s("requestId")).toString();
    const bool fromProxy =
        params.value(s("authChallenge")).toObject().value(s("source")).toString() == s("Proxy");
    // Without an answer of ours the request fails as the server or proxy answered it: no
    // prompt exists in a headless browser, and web servers never get the proxy credentials.
    QJsonObject answer{{s("response"), s("CancelAuth")}};
    // An empty user name means that no credentials are set, so a proxy challenge then keeps the
    // cancelling answer.
    if (fromProxy && !m_proxyUser.isEmpty()) {
        if (m_authAnswered.contains(requestId)) {
            // Asked again for the same request: the proxy refused them. Retrying would loop.
            answer = {{s("response"), s("CancelAuth")}};
            Q_EMIT proxyAuthenticationFailed(
                params.value(s("request")).toObject().value(s("url")).toString());
        } else {
            // At the limit the whole set is dropped. A request still in progress may then get the
            // credentials once more before a refusal is noticed, which costs one extra round but
            // cannot loop endlessly by itself.
            if (m_authAnswered.size() >= MaxRememberedAuthRequests)
                m_authAnswered.clear();
            m_authAnswered.insert(requestId);
            answer = {{s("response"), s("ProvideCredentials")},
                      {s("username"), m_proxyUser},
                      {s("password"), m_proxyPassword}};
        }
    }
    // Sent for each challenge, cancelled or not, because the request stays paused until it gets an
    // answer.
    command(s("Fetch.continueWithAuth"),
            {{s("requestId"), requestId}, {s("authChallengeResponse"), answer}}, {});
}
