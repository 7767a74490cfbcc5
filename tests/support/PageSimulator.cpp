#include "support/PageSimulator.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QJsonDocument>
#include <QSet>
#include <QThread>

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include <condition_variable>
#include <map>
#include <mutex>
#include <stdexcept>
#include <thread>

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;

namespace {

// The QR encoder comes from Debian's node-qrcode-generator.
constexpr auto kQrLibrary = "/usr/share/javascript/qrcode-generator/qrcode.js";
// A page script call may carry a whole file as Base64.
constexpr std::size_t kBodyLimit =
    256 * 1024 * 1024; // a report may carry a file near the gateway's limit
// Passed to the page in /control/config; the server itself does not wait on it.
constexpr int kPollMs = 200;

using Request = http::request<http::string_body>;
using Response = http::response<http::string_body>;

struct PageFile
{
    QString name; // inside the root folder, or an absolute path
    const char *contentType;
};

const std::map<std::string, PageFile, std::less<>> &pageFiles()
{
    static const std::map<std::string, PageFile, std::less<>> files = {
        {"/", {"index.html", "text/html; charset=utf-8"}},
        {"/index.html", {"index.html", "text/html; charset=utf-8"}},
        {"/simulator.js", {"simulator.js", "application/javascript; charset=utf-8"}},
        {"/internals.js", {"internals.js", "application/javascript; charset=utf-8"}},
        {"/account.json", {"account.json", "application/json; charset=utf-8"}},
        {"/js.abr", {RZ_PAGE_SCRIPT, "application/javascript; charset=utf-8"}},
        {"/qrcode.js", {kQrLibrary, "application/javascript; charset=utf-8"}},
    };
    return files;
}

// What each pushed event must carry, by type.
const std::map<QString, QStringList> &eventFields()
{
    static const std::map<QString, QStringList> fields = {
        {"unread", {"chatId", "body"}},
        {"connection", {"connected"}},
        {"call", {"from"}},
        {"account", {"fields"}},
        {"invoke", {"fn"}},
        {"reload", {}},
        {"remove", {"entries"}},
    };
    return fields;
}

std::string compact(const QJsonValue &value)
{
    // Meant for arrays and objects; a plain string or number would come out as "{}".
    QJsonDocument doc =
        value.isArray() ? QJsonDocument(value.toArray()) : QJsonDocument(value.toObject());
    return doc.toJson(QJsonDocument::Compact).toStdString();
}

Response reply(const Request &req, http::status status, std::string body,
               const char *contentType = "application/json; charset=utf-8")
{
    Response res{status, req.version()};
    res.set(http::field::content_type, contentType);
    res.set(http::field::cache_control, "no-store");
    // session() reads this flag from the response to decide whether the connection stays open.
    res.keep_alive(req.keep_alive());
    res.body() = std::move(body);
    // Sets Content-Length from the body, so it has to come after the body is filled in.
    res.prepare_payload();
    return res;
}

Response error(const Request &req, http::status status, const QString &text)
{
    return reply(req, status, compact(QJsonObject{{"erro", text}}));
}

QString filePath(const QString &root, const QString &name)
{
    // An absolute name such as kQrLibrary is used as it is; "index.html" is looked up under root.
    return name.startsWith('/') ? name : root + '/' + name;
}

} // namespace

struct PageSimulator::Impl
{
    // One thread runs this context, so the coroutines never run at the same time as each other;
    // the mutex is there for the test threads.
    asio::io_context ioc{1};
    tcp::acceptor acceptor{ioc};
    std::thread thread;
    QString root;
    quint16 port = 0;

    mutable std::mutex mutex;
    std::condition_variable changed;
    // Guarded by mutex.
    QJsonArray events; // waiting for the page to fetch them
    // Unread messages already handed to a page and not yet seen there, in push order: the
    // phone keeps them, so a page that loads anew gets them again.
    QJsonArray unseen;
    int unreadSeq = 0;
    std::vector<Call> calls;
    QStringList console, titles, errors;
    QString view, qrToken;
    QString pairingCode; // the last code the page asked for, until used
    QStringList removed; // modules or exports the page lacks, on every load
    int qrLength = 0;
    int qrRefreshMs = 20000;
    bool autoInject = false;

    void listen(quint16 wanted);
    asio::awaitable<void> acceptLoop();
    asio::awaitable<void> session(tcp::socket socket);
    Response handle(const Request &req);
    Response handleControl(const Request &req, std::string_view path);
    Response handleQuery(const Request &req, std::string_view path);
    Response handlePush(const Request &req);
    bool scan();
    bool pair(const QString &code);
    QJsonArray takeEvents();              // with mutex held
    void replayUnseen();                  // with mutex held
    void markSeen(const QJsonArray &ids); // with mutex held

    Response serveFile(const Request &req, const PageFile &file) const;
    bool hostAllowed(const Request &req) const;
    void applyReport(const QJsonObject &record);
    QJsonObject stateJson() const;
    void push(const QJsonObject &event);

    // A copy of one guarded field.
    template <class T> T read(T Impl::*field) const
    {
        // The copy is made under the lock, so the caller can go through it while the server thread
        // keeps adding to the original.
        std::lock_guard lock(mutex);
        return this->*field;
    }
};

// Each step runs only if the one before left ec clear, so the exception reports the first failure.
// The socket is listening before the thread starts, so clients can connect as soon as the
// constructor returns.
void PageSimulator::Impl::listen(quint16 wanted)
{
    boost::system::error_code ec;
    const tcp::endpoint endpoint(asio::ip::make_address_v4("127.0.0.1"), wanted);
    acceptor.open(endpoint.protocol(), ec);
    if (!ec)
        acceptor.set_option(asio::socket_base::reuse_address(true), ec);
    if (!ec)
        acceptor.bind(endpoint, ec);
    if (!ec)
        acceptor.listen(asio::socket_base::max_listen_connections, ec);
    if (ec)
        throw std::runtime_error("page simulator cannot listen on 127.0.0.1:" +
                                 std::to_string(wanted) + ": " + ec.message());
    // With wanted 0 the system chooses the port, so the real number is read back for url() and the
    // host check.
    port = acceptor.local_endpoint().port();
    // Queued before run() is called: a context without work would return at once and end the
    // thread.
    asio::co_spawn(ioc, acceptLoop(), asio::detached);
    thread = std::thread([this] { ioc.run(); });
}

asio::awaitable<void> PageSimulator::Impl::acceptLoop()
{
    for (;;) {
        // as_tuple delivers errors as values instead of exceptions. An aborted accept ends the
        // loop; after any other error it goes on to the next connection.
        auto [ec, socket] = co_await acceptor.async_accept(asio::as_tuple(asio::use_awaitable));
        if (ec == asio::error::operation_aborted)
            co_return;
        if (!ec)
            asio::co_spawn(ioc, session(std::move(socket)), asio::detached);
    }
}

asio::awaitable<void> PageSimulator::Impl::session(tcp::socket socket)
{
    beast::tcp_stream stream(std::move(socket));
    // Kept for the whole connection, because a read may already bring in the start of the next
    // request.
    beast::flat_buffer buffer;
    for (;;) {
        // A parser handles a single message, so each round needs a new one. The limit is raised
        // because Beast's default for a request body is 1 MB.
        http::request_parser<http::string_body> parser;
        parser.body_limit(kBodyLimit);
        // Renewed each round: reading a request and writing its answer share five minutes, and an
        // idle connection is dropped after that time.
        stream.expires_after(std::chrono::minutes(5));
        auto [readError, readBytes] =
            co_await http::async_read(stream, buffer, parser, asio::as_tuple(asio::use_awaitable));
        if (readError)
            break;
        // Runs on the server thread without suspending, so other connections wait until the answer
        // is ready. A slow handler would hold up the page's polling too.
        Response res = handle(parser.get());
        auto [writeError, written] =
            co_await http::async_write(stream, res, asio::as_tuple(asio::use_awaitable));
        if (writeError || !res.keep_alive())
            break;
    }
    beast::error_code ignored;
    stream.socket().shutdown(tcp::socket::shutdown_both, ignored);
}

// Only requests addressed to this server by its loopback name; a web page elsewhere that
// resolves its own name to 127.0.0.1 cannot drive the simulator.
bool PageSimulator::Impl::hostAllowed(const Request &req) const
{
    // The port is part of the comparison: on port 8080, "localhost:8080" passes and a bare
    // "localhost" does not.
    const auto host = std::string(req[http::field::host]);
    const auto suffix = ":" + std::to_string(port);
    return host == "127.0.0.1" + suffix || host == "localhost" + suffix;
}

Response PageSimulator::Impl::handle(const Request &req)
{
    // A standard exception from a handler becomes a 500 answer, so the page gets a response and
    // the connection can go on.
    try {
        if (!hostAllowed(req))
            return error(req, http::status::forbidden, "host not allowed");
        std::string_view path = req.target();
        // Drops the query: "/index.html?x=1" is looked up as "/index.html". Without a '?' find()
        // gives npos and the whole path stays.
        path = path.substr(0, path.find('?'));
        if (path.starts_with("/control/"))
            return handleControl(req, path);
        const auto file = pageFiles().find(path);
        if (file != pageFiles().end() && req.method() == http::verb::get)
            return serveFile(req, file->second);
        // Browsers ask for this icon on their own; an empty answer keeps a 404 out of the page's
        // console.
        if (path == "/favicon.ico")
            return reply(req, http::status::no_content, {});
        return error(req, http::status::not_found, "not found");
    } catch (const std::exception &e) {
        return error(req, http::status::internal_server_error, QString::fromUtf8(e.what()));
    }
}

Response PageSimulator::Impl::serveFile(const Request &req, const PageFile &file) const
{
    // Read from disk on each request, so an edited page file takes effect at the next load.
    QFile f(filePath(root, file.name));
    if (!f.open(QIODevice::ReadOnly))
        return error(req, http::status::not_found, f.fileName() + ": " + f.errorString());
    return reply(req, http::status::ok, f.readAll().toStdString(), file.contentType);
}

Response PageSimulator::Impl::handleControl(const Request &req, std::string_view path)
{
    const auto ok = [&req] { return reply(req, http::status::ok, R"({"ok":true})"); };
    if (req.method() == http::verb::get)
        return handleQuery(req, path);
    if (req.method() == http::verb::delete_ && path == "/control/calls") {
        std::lock_guard lock(mutex);
        calls.clear();
        return ok();
    }
    if (req.method() != http::verb::post)
        return error(req, http::status::not_found, "no such control endpoint or method");
    if (path == "/control/report") {
        const QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromStdString(req.body()));
        if (!doc.isArray())
            return error(req, http::status::bad_request, "a report is a JSON array");
        for (const QJsonValue &record : doc.array())
            applyReport(record.toObject());
        return reply(req, http::status::no_content, {});
    }
    if (path == "/control/push")
        return handlePush(req);
    if (path == "/control/scan")
        return scan() ? ok() : error(req, http::status::conflict, "no QR code is shown");
    if (path == "/control/pair") {
        const QString code = QJsonDocument::fromJson(QByteArray::fromStdString(req.body()))
                                 .object()
                                 .value("code")
                                 .toString();
        return pair(code) ? ok()
                          : error(req, http::status::conflict, "the page asked for no such code");
    }
    if (path == "/control/logout") {
        push(QJsonObject{{"type", "logout"}});
        return ok();
    }
    return error(req, http::status::not_found, "no such control endpoint or method");
}

Response PageSimulator::Impl::handleQuery(const Request &req, std::string_view path)
{
    std::lock_guard lock(mutex);
    if (path == "/control/events")
        return reply(req, http::status::ok, compact(takeEvents()));
    if (path == "/control/config") {
        replayUnseen(); // a page loading anew
        return reply(req, http::status::ok,
                     compact(QJsonObject{{"qrRefreshMs", qrRefreshMs},
                                         {"autoInject", autoInject},
                                         {"pollMs", kPollMs},
                                         {"removed", QJsonArray::fromStringList(removed)}}));
    }
    if (path == "/control/state")
        return reply(req, http::status::ok, compact(stateJson()));
    if (path == "/control/calls") {
        QJsonArray out;
        for (const Call &call : calls)
            out.append(QJsonObject{{"name", call.name}, {"args", call.args}});
        return reply(req, http::status::ok, compact(out));
    }
    if (path == "/control/console")
        return reply(req, http::status::ok, compact(QJsonArray::fromStringList(console)));
    return error(req, http::status::not_found, "no such control endpoint or method");
}

Response PageSimulator::Impl::handlePush(const Request &req)
{
    const QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromStdString(req.body()));
    const QJsonObject event = doc.object();
    // A body that is not an object yields an empty type, which is not in the table either. The
    // iterator is used only after the check against end().
    const auto fields = eventFields().find(event.value("type").toString());
    if (!doc.isObject() || fields == eventFields().end())
        return error(req, http::status::bad_request,
                     "an event is a JSON object with a known \"type\"");
    // Only the presence of a field is checked, not its value. {"type":"unread","chatId":"x"} is
    // refused because "body" is missing.
    for (const QString &field : fields->second) {
        if (!event.contains(field))
            return error(req, http::status::bad_request, "the event lacks \"" + field + "\"");
    }
    push(event);
    return reply(req, http::status::ok, R"({"ok":true})");
}

// Hands the page its events once, up to and including the first that reloads it: the rest
// belong to the next page.
QJsonArray PageSimulator::Impl::takeEvents()
{
    // With unread A, reload, unread B waiting, the first fetch returns A and the reload, and B
    // stays queued for the page that loads next. A is now in unseen, so that page gets it again
    // ahead of B.
    QJsonArray out;
    while (!events.isEmpty()) {
        const QJsonObject event = events.takeAt(0).toObject();
        out.append(event);
        const QString type = event.value("type").toString();
        // From here on the message counts as delivered but not seen, until markSeen() removes it
        // or a logout drops the list, including messages taken earlier in this same batch.
        if (type == "unread")
            unseen.append(event);
        else if (type == "logout")
            unseen = {}; // the phone ended the session
        if (type == "logout" || type == "reload")
            break;
    }
    return out;
}

// Ahead of everything still waiting: the phone had those messages first.
void PageSimulator::Impl::replayUnseen()
{
    // unseen is emptied because takeEvents() adds each message again when it hands it out;
    // otherwise it would be listed twice. With A unseen and B waiting, events becomes A, B.
    QJsonArray replayed = std::exchange(unseen, {});
    for (const QJsonValue &event : std::as_const(events))
        replayed.append(event);
    events = replayed;
}

void PageSimulator::Impl::markSeen(const QJsonArray &ids)
{
    // Ids that match nothing are ignored, and messages still waiting in events are not touched. An
    // unread event without an id gets one in push(), so there is something to match.
    QSet<QString> seen;
    for (const QJsonValue &id : ids)
        seen.insert(id.toString());
    QJsonArray kept;
    for (const QJsonValue &event : std::as_const(unseen)) {
        if (!seen.contains(event.toObject().value("id").toString()))
            kept.append(event);
    }
    unseen = kept;
}

bool PageSimulator::Impl::scan()
{
    // Checking the code and taking it happen under one lock, so a test and a /control/scan request
    // cannot both use the same code.
    std::lock_guard lock(mutex);
    // Both conditions count: the page must be showing the QR view and must have reported a code
    // that is not used up. Until then callers get false and can try again, as a waitFor()
    // condition does.
    if (view != "qr" || qrToken.isEmpty())
        return false;
    // The code is used up; the next scan needs the next one.
    events.append(QJsonObject{{"type", "scan"}, {"token", std::exchange(qrToken, {})}});
    return true;
}

bool PageSimulator::Impl::pair(const QString &code)
{
    std::lock_guard lock(mutex);
    if (view != "qr" || code.isEmpty() || code != pairingCode)
        return false;
    events.append(QJsonObject{{"type", "pair"}, {"code", std::exchange(pairingCode, {})}});
    return true;
}

void PageSimulator::Impl::push(const QJsonObject &event)
{
    std::lock_guard lock(mutex);
    if (event.value("type") == "unread" && !event.contains("id")) {
        // The message keeps its id when a page gets it again.
        QJsonObject numbered = event;
        // The counter is raised first, so the ids run SIMU1, SIMU2 and so on. An event that brings
        // its own id keeps it and does not advance the counter.
        numbered["id"] = QStringLiteral("SIMU%1").arg(++unreadSeq);
        events.append(numbered);
    } else
        events.append(event);
}

void PageSimulator::Impl::applyReport(const QJsonObject &record)
{
    const QString type = record.value("type").toString();
    std::lock_guard lock(mutex);
    if (type == "call")
        calls.push_back({record.value("name").toString(), record.value("args").toArray()});
    else if (type == "console")
        console.append(record.value("line").toString());
    else if (type == "seen")
        markSeen(record.value("ids").toArray());
    else if (type == "title")
        titles.append(record.value("title").toString());
    else if (type == "pairing")
        pairingCode = record.value("code").toString();
    else if (type == "qr") {
        qrToken = record.value("token").toString();
        qrLength = record.value("length").toInt();
    } else if (type == "view") {
        view = record.value("view").toString();
        if (view != "qr") {
            qrToken.clear();
            pairingCode.clear();
            qrLength = 0;
        }
    } else
        errors.append(type + ": " + record.value("text").toString());
    changed.notify_all();
}

// Reads guarded fields without locking, so the caller must hold the mutex, as handleQuery() does.
QJsonObject PageSimulator::Impl::stateJson() const
{
    return {{"view", view},
            {"qrToken", qrToken},
            {"qrDataUriLength", qrLength},
            {"titles", QJsonArray::fromStringList(titles)},
            {"errors", QJsonArray::fromStringList(errors)}};
}

// ---- PageSimulator ----

PageSimulator::PageSimulator(quint16 port, const QString &root) : d(std::make_unique<Impl>())
{
    // Set first, because the file check below and the server both resolve names against it.
    d->root = root;
    // Missing files are reported before the server starts. An exception in a constructor skips the
    // destructor, and destroying a std::thread that is still running would end the program, so
    // these checks have to precede the thread.
    for (const auto &[path, file] : pageFiles()) {
        if (!QFile::exists(filePath(root, file.name)))
            throw std::runtime_error(
                "page simulator file missing: " + filePath(root, file.name).toStdString() +
                (file.name == kQrLibrary ? " (install the Debian package node-qrcode-generator)"
                                         : ""));
    }
    d->listen(port);
}

PageSimulator::~PageSimulator()
{
    // stop() may be called from another thread and makes run() return without waiting for open
    // connections. The join has to follow before Impl is destroyed, since the server thread works
    // on its members.
    d->ioc.stop();
    if (d->thread.joinable())
        d->thread.join();
}

QString PageSimulator::defaultRoot()
{
    // RZ_TEST_DATA must be a string literal macro: the compiler joins it with "/simulator".
    return QStringLiteral(RZ_TEST_DATA "/simulator");
}

QString PageSimulator::url() const
{
    // Ends in a slash, so scriptUrl() can append a bare file name.
    return QStringLiteral("http://127.0.0.1:%1/").arg(d->port);
}

QString PageSimulator::pageScriptPath()
{
    return QStringLiteral(RZ_PAGE_SCRIPT);
}

QString PageSimulator::scriptUrl() const
{
    return url() + "js.abr";
}

quint16 PageSimulator::port() const
{
    return d->port;
}

bool PageSimulator::scan()
{
    return d->scan();
}

QString PageSimulator::pairingCode() const
{
    return d->read(&Impl::pairingCode);
}

bool PageSimulator::pair(const QString &code)
{
    return d->pair(code);
}

void PageSimulator::removeBinding(const QString &moduleOrExport)
{
    {
        std::lock_guard lock(d->mutex);
        d->removed.append(moduleOrExport);
    }
    d->push({{"type", "remove"}, {"entries", QJsonArray{moduleOrExport}}});
}

void PageSimulator::logout()
{
    // Only queues the event. Unseen messages are dropped when the page fetches it, not at this
    // call.
    d->push({{"type", "logout"}});
}

void PageSimulator::pushUnread(const QString &chatId, const QString &body, const QString &author)
{
    // Sent without an id, so push() assigns one. These direct calls skip handlePush()'s field
    // check and must supply the fields themselves.
    d->push({{"type", "unread"}, {"chatId", chatId}, {"body", body}, {"author", author}});
}

void PageSimulator::pushConnection(bool connected)
{
    d->push({{"type", "connection"}, {"connected", connected}});
}

void PageSimulator::pushIncomingCall(const QString &from)
{
    d->push({{"type", "call"}, {"from", from}});
}

void PageSimulator::pushAccount(const QJsonObject &fields)
{
    d->push({{"type", "account"}, {"fields", fields}});
}

void PageSimulator::reload()
{
    d->push({{"type", "reload"}});
}

void PageSimulator::invoke(const QString &function, const QJsonArray &args,
                           const QString &answerName)
{
    // Returns at once; the page learns of the call at its next fetch of events, so a test has to
    // wait for the effect.
    d->push({{"type", "invoke"}, {"fn", function}, {"args", args}, {"answer", answerName}});
}

void PageSimulator::setQrRefreshMs(int ms)
{
    std::lock_guard lock(d->mutex);
    // Reaches the page through /control/config, so a page that has already fetched its settings
    // keeps the old value until it fetches them again.
    d->qrRefreshMs = ms;
}

void PageSimulator::setAutoInject(bool on)
{
    std::lock_guard lock(d->mutex);
    d->autoInject = on;
}

std::vector<PageSimulator::Call> PageSimulator::calls() const
{
    return d->read(&Impl::calls);
}

std::vector<PageSimulator::Call> PageSimulator::calls(const QString &name) const
{
    std::vector<Call> out;
    // calls() returns a copy, so moving entries out of it leaves the recorded list intact.
    for (Call &call : calls()) {
        if (call.name == name)
            out.push_back(std::move(call));
    }
    return out;
}

void PageSimulator::clearCalls()
{
    // The server thread may be adding a call at this moment, hence the lock.
    std::lock_guard lock(d->mutex);
    d->calls.clear();
}

QStringList PageSimulator::consoleLines() const
{
    return d->read(&Impl::console);
}

QStringList PageSimulator::titles() const
{
    return d->read(&Impl::titles);
}

QString PageSimulator::view() const
{
    return d->read(&Impl::view);
}

QString PageSimulator::qrToken() const
{
    return d->read(&Impl::qrToken);
}

int PageSimulator::qrDataUriLength() const
{
    return d->read(&Impl::qrLength);
}

QStringList PageSimulator::errors() const
{
    return d->read(&Impl::errors);
}

// The condition runs without the mutex held, because the getters it typically uses lock it
// themselves; holding it here would deadlock. The time limit is checked between rounds, so a slow
// condition can overrun it.
bool PageSimulator::waitFor(const std::function<bool()> &condition, int timeoutMs) const
{
    const QDeadlineTimer deadline(timeoutMs);
    const QCoreApplication *app = QCoreApplication::instance();
    for (;;) {
        // Tested before the deadline, so it runs at least once even with a timeout of 0, and once
        // more after the last pause.
        if (condition())
            return true;
        if (deadline.hasExpired())
            return false;
        // A DevTools client on the UI thread must keep running while the test waits.
        if (app && QThread::currentThread() == app->thread())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        std::unique_lock lock(d->mutex);
        // The pause is kept short because a report may arrive between the test and this wait, and
        // its notification would be missed. It also serves conditions that no report announces,
        // such as a cancel flag: they are looked at again after about 20 ms.
        d->changed.wait_for(lock, std::chrono::milliseconds(20));
    }
}

bool PageSimulator::waitForView(const QString &wanted, int timeoutMs) const
{
    // Compares the current view only, so one that came and went between two tests goes unnoticed.
    return waitFor([&] { return view() == wanted; }, timeoutMs);
}

bool PageSimulator::waitForCall(const QString &name, int timeoutMs) const
{
    // A call recorded earlier satisfies this at once; use clearCalls() first to wait for a new
    // one.
    return waitFor([&] { return !calls(name).empty(); }, timeoutMs);
}

QString PageSimulator::waitForConsole(const QString &fragment, int fromLine, int timeoutMs) const
{
    QString found;
    waitFor(
        [&] {
            const QStringList lines = consoleLines();
            // Lines before fromLine are skipped. A test that notes consoleLines().size(), say 5,
            // before it acts and passes it here matches only from index 5 on, not older output.
            for (int i = fromLine; i < lines.size(); ++i) {
                if (lines[i].contains(fragment)) {
                    found = lines[i];
                    return true;
                }
            }
            return false;
        },
        timeoutMs);
    // Still empty when the time ran out, which is how the caller recognises a timeout.
    return found;
}
