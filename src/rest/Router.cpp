/*
 * Finds the handler for a request path, checks the token where the route asks for it, and serves
 * public files for GET requests no route matches. Requests enter through dispatch(), which runs
 * everything on the calling thread, or prepare(), which may hand back a deferred step for a
 * worker. Both go through resolve() for the choice, guarded() to turn exceptions into replies, and
 * counted() for the metrics. m_mutex guards the configuration, shared for requests and exclusive
 * for setters; m_rootMutex is taken after it where both are needed.
 */
#include "rest/Router.h"

#include "app/TVexException.h"
#include "rest/ApiError.h"
#include "rest/ContentTypes.h"
#include "rest/ErrosRest.h"

#include <boost/beast/core/string.hpp>
#include <cerrno>
#include <fcntl.h>
#include <linux/openat2.h>
#include <mutex>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// The request path as a path below the root, or nullopt when it climbs above it.
std::optional<fs::path> relativeInside(std::string_view requestPath)
{
    // Depth is checked at each step, so a path may not leave the root even briefly. "/a/../b" goes
    // 1, 0, 1 and gives "b"; "/a/../../b" reaches -1 and is refused. "/" gives an empty path.
    fs::path relative;
    int depth = 0;
    size_t start = 0;
    while (start <= requestPath.size()) {
        // Backslashes separate too: a Windows client may send them.
        size_t end = requestPath.find_first_of("/\\", start);
        if (end == std::string_view::npos)
            end = requestPath.size();
        const std::string_view segment = requestPath.substr(start, end - start);
        // After the last segment end equals the size, so start becomes size + 1 and the loop ends.
        start = end + 1;
        if (segment.empty() || segment == ".")
            continue;
        if (segment == "..") {
            if (--depth < 0)
                return std::nullopt;
            relative = relative.parent_path();
            continue;
        }
        ++depth;
        // A segment holds no slash, so appending it cannot make the path absolute and discard what
        // came before.
        relative /= std::string(segment);
    }
    return relative;
}

// Names starting with a dot (".htpasswd", ".git") are never served.
bool isHidden(const fs::path &relative)
{
    for (const auto &part : relative)
        if (part.native().starts_with('.'))
            return true;
    return false;
}

bool isWithin(const fs::path &root, const fs::path &file)
{
    // Compares whole components, not text: "/srv/www2/x" is not within "/srv/www", though the
    // strings share a prefix. The root itself does not count as within, since file must have a
    // component left over.
    auto r = root.begin(), f = file.begin();
    for (; r != root.end(); ++r, ++f)
        if (f == file.end() || *r != *f)
            return false;
    return f != file.end();
}

} // namespace

Router::Router()
    : m_reportError([](const std::string &where, const TErrorInfo &error) {
          LogException(
              TSenderInfo::plainObject(QStringLiteral("TDmServer"),
                                       QStringLiteral("RevivariZirizavu.DataModule.DmServer"),
                                       QString::fromStdString(where)),
              error);
      })
{
}

void Router::addRoute(const std::string &path, RestHandler handler, RouteOptions options)
{
    std::unique_lock lock(m_mutex);
    // The handler is shared, so a request already holding it can finish after the route is
    // replaced.
    Route route{path, std::make_shared<const RestHandler>(std::move(handler)), options,
                &m_metrics->forRoute(path)};
    for (auto &existing : m_routes) {
        if (existing.path == path) {
            // Replaced in its old position, because resolve() takes the first route that matches.
            existing = std::move(route);
            return;
        }
    }
    m_routes.push_back(std::move(route));
}

std::shared_ptr<RestAuthenticator> Router::authenticator() const
{
    std::shared_lock lock(m_mutex);
    return m_authenticator;
}

std::vector<Router::RouteInfo> Router::routes() const
{
    std::shared_lock lock(m_mutex);
    std::vector<RouteInfo> table;
    table.reserve(m_routes.size());
    for (const Route &route : m_routes)
        table.push_back({route.path, route.options});
    return table;
}

void Router::setAuthenticator(std::shared_ptr<RestAuthenticator> authenticator)
{
    std::unique_lock lock(m_mutex);
    m_authenticator = std::move(authenticator);
}

void Router::setStaticRoot(const fs::path &root)
{
    std::unique_lock lock(m_mutex);
    m_staticRoot = root;
    // Drops the open folder together with its cached files; otherwise the old root could be served
    // for up to a second more.
    std::lock_guard rootLock(m_rootMutex);
    m_root.reset();
}

void Router::setDefaultUrl(const std::string &url)
{
    std::unique_lock lock(m_mutex);
    m_defaultUrl = url;
}

void Router::setErrorReporter(ErrorReporter reporter)
{
    std::unique_lock lock(m_mutex);
    m_reportError = std::move(reporter);
}

RestResponse Router::errorReply(int status, std::string_view message)
{
    RestResponse response;
    response.statusCode = status;
    response.body = EnvelopeErro(status, MensagemJson(message));
    return response;
}

RestResponse Router::refusal(const ApiError &error)
{
    // A status outside 200..599 becomes 500, both on the reply and inside its JSON body, so the
    // two agree.
    const int status = error.status() >= 200 && error.status() <= 599 ? error.status() : 500;
    if (error.envelope() == ApiError::Envelope::Content) {
        RestResponse response;
        response.statusCode = status;
        response.body = EnvelopeConteudo(status, MensagemJson(error.message()));
        return response;
    }
    return errorReply(status, error.message());
}

RestResponse Router::uncataloguedError()
{
    RestResponse response;
    response.statusCode = 500;
    response.body = EnvelopeErro(500, MensagemJson("Erro não catalogado"));
    return response;
}

// Runs fn and turns each outcome into a reply. An ApiError is an intended refusal and is sent
// without logging; any other exception, or a status such as 0 or 100, is reported and answered
// with a generic 500.
RestResponse Router::guarded(const std::string &where,
                             const std::function<RestResponse()> &fn) const noexcept
{
    TErrorInfo failure;
    try {
        RestResponse response = fn();
        // A final reply needs a final status; anything else is a handler fault.
        if (response.statusCode >= 200 && response.statusCode <= 599)
            return response;
        failure.className = failure.qualifiedClassName = QStringLiteral("RestResponse");
        failure.message = QStringLiteral("invalid status %1").arg(response.statusCode);
    } catch (const ApiError &error) {
        return refusal(error);
    } catch (...) {
        failure = TErrorInfo::current();
    }
    // The reason goes to the error log only; the client never sees it.
    try {
        // fn has ended by now and released its lock, so taking m_mutex again is not recursive. The
        // reporter runs under this lock and must not call one of the router's setters, which would
        // wait for it forever.
        std::shared_lock lock(m_mutex);
        if (m_reportError)
            m_reportError(where, failure);
    } catch (...) {
    }
    return uncataloguedError();
}

std::string Router::where(const boost::beast::http::request_header<> &request)
{
    // Without the query: it may carry a token.
    const std::string_view target = request.target();
    return std::string(request.method_string()) + " " +
           std::string(target.substr(0, target.find('?')));
}

// Empty when metrics are off, which also tells counted() to record nothing. The choice is made
// once per request.
std::optional<Router::Clock::time_point> Router::startClock() const
{
    if (!m_metrics->enabled())
        return std::nullopt;
    return Clock::now();
}

RestResponse Router::counted(RestResponse &&reply, RouteMetrics *counter,
                             std::optional<Clock::time_point> start) const noexcept
{
    if (start) {
        // No counter means the request failed before a route was found, or nothing was there to
        // serve.
        if (!counter)
            counter = &m_metrics->other();
        counter->record(reply.statusCode, Clock::now() - *start);
    }
    return std::move(reply);
}

RestResponse Router::dispatch(HttpRequest &&request, ClientInfo client) const noexcept
{
    const auto start = startClock();
    std::string at;
    try {
        // Taken before the request is moved from below. If building the text fails, the request
        // still goes on with an empty one.
        at = where(request.base());
    } catch (...) {
    }
    // Set by resolve() through the reference, so a handler that throws later is still counted on
    // its own route.
    RouteMetrics *counter = nullptr;
    RestResponse reply = guarded(at, [&] {
        RestRequest rest = RestRequest::fromHttp(std::move(request));
        rest.setClient(std::move(client));
        return route(rest, counter);
    });
    return counted(std::move(reply), counter, start);
}

RestResponse Router::dispatch(const RestRequest &request) const noexcept
{
    const auto start = startClock();
    RouteMetrics *counter = nullptr;
    RestResponse reply = guarded(request.path(), [&] { return route(request, counter); });
    return counted(std::move(reply), counter, start);
}

// Leaves either reply or deferred set, not both. The deferred step uses this router, which must
// outlive it, and carries the start time along, so the latency includes the wait for a worker.
Router::Prepared Router::prepare(SpooledHttpRequest &&request, ClientInfo client) const noexcept
{
    Prepared out;
    const auto start = startClock();
    try {
        const std::string at = where(request.base());
        if (request.body().file) {
            // Decoding a large body reads the disk: not on the connection's thread.
            auto whole = std::make_shared<SpooledHttpRequest>(std::move(request));
            // Here even the route lookup and the token check wait for the worker. The step moves
            // the request out of whole, so it can be run only once.
            out.deferred = [this, whole, client = std::move(client), at, start] {
                RouteMetrics *counter = nullptr;
                RestResponse reply = guarded(at, [&] {
                    RestRequest rest = RestRequest::fromHttp(std::move(*whole));
                    rest.setClient(client);
                    return route(rest, counter);
                });
                return counted(std::move(reply), counter, start);
            };
            return out;
        }
        std::shared_ptr<RestRequest> rest;
        std::shared_ptr<const RestHandler> waits;
        RouteMetrics *counter = nullptr;
        // One guarded pass decodes, resolves and, for a handler that does not block, also runs it.
        // For one that does, it only notes the handler in waits and returns a default reply, whose
        // status 200 passes the check in guarded().
        out.reply = guarded(at, [&] {
            rest = std::make_shared<RestRequest>(RestRequest::fromHttp(std::move(request)));
            rest->setClient(std::move(client));
            auto step = resolve(*rest, counter);
            if (auto *reply = std::get_if<RestResponse>(&step))
                return std::move(*reply);
            const Target &target = std::get<Target>(step);
            RestResponse response;
            const RouteOptions &options = target.options;
            // blockingFor, when given, decides alone; the blocking flag counts only without it.
            if (options.blockingFor ? options.blockingFor(*rest) : options.blocking)
                waits = target.handler;
            else
                (*target.handler)(*rest, response);
            return response;
        });
        if (waits) {
            // Throws away the placeholder reply. The token was already checked in resolve(), so a
            // refused request does not take up a worker.
            out.reply.reset();
            // Sharing rest keeps the decoded request alive until the worker gets to it.
            out.deferred = [this, rest, waits, at, counter, start] {
                RestResponse reply = guarded(at, [&] {
                    RestResponse response;
                    (*waits)(*rest, response);
                    return response;
                });
                return counted(std::move(reply), counter, start);
            };
        } else {
            out.reply = counted(std::move(*out.reply), counter, start);
        }
    } catch (...) {
        out.reply = counted(uncataloguedError(), nullptr, start);
        // Cleared so that the error reply is the only outcome, even if the failure came while the
        // deferred step was being built.
        out.deferred = nullptr;
    }
    return out;
}

std::variant<RestResponse, Router::Target> Router::resolve(const RestRequest &request,
                                                           RouteMetrics *&counter) const
{
    std::shared_lock lock(m_mutex);
    // May refer to m_defaultUrl, so it is read only while the lock is held.
    const std::string &path = request.path() == "/" ? m_defaultUrl : request.path();
    const Route *found = nullptr;
    for (const auto &candidate : m_routes) {
        if (candidate.options.ignoreCase ? boost::beast::iequals(candidate.path, path)
                                         : candidate.path == path) {
            found = &candidate;
            break;
        }
    }
    if (!found) {
        if (request.method() != TRequestType::rtGet)
            throw ApiError(404, "Recurso não encontrado");
        // Runs with m_mutex still held, which staticFile() relies on when it reads m_staticRoot.
        RestResponse file = staticFile(request);
        if (file.statusCode < 300) // a file served; a miss counts as "other"
            counter = &m_metrics->staticFiles();
        return file;
    }
    // Set before the token check, so refused requests count on the route they asked for.
    counter = found->metrics;
    // Copies, so the lock is not held while the handler runs (it may wait for the UI thread).
    Target target{found->handler, found->options};
    const auto authenticator = m_authenticator;
    lock.unlock();

    if (target.options.needsToken) {
        // A route that needs a token is refused when no authenticator is set, not left open.
        if (!authenticator)
            throw ApiError(401, "Autenticação por token não configurada");
        if (auto refusal = authenticator->check(request))
            return std::move(*refusal);
    }
    return target;
}

// Runs the handler on the calling thread whatever its blocking option says; only prepare() looks
// at that.
RestResponse Router::route(const RestRequest &request, RouteMetrics *&counter) const
{
    auto step = resolve(request, counter);
    if (auto *reply = std::get_if<RestResponse>(&step))
        return std::move(*reply);
    RestResponse response;
    (*std::get<Target>(step).handler)(request, response);
    return response;
}

namespace {
// Reads exactly size bytes from the start; false when the file is not that size any more.
bool readWhole(int fd, off_t size, std::string &out)
{
    // For size 10 the buffer is 11: a file that grew yields 11 bytes and one that shrank to 7
    // yields 7, and both return false.
    out.resize(static_cast<size_t>(size) + 1); // one byte more shows a file that grew
    size_t got = 0;
    while (got < out.size()) {
        const ssize_t n = ::read(fd, out.data() + got, out.size() - got);
        // A signal interrupted the read before any byte arrived; try again instead of taking it
        // for an error.
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        got += static_cast<size_t>(n);
    }
    out.resize(got);
    return got == static_cast<size_t>(size);
}
} // namespace

// Held open so that a lookup is one call, not three (open the folder, open beneath it, close
// the folder); opened again every second, so a folder replaced meanwhile is soon picked up.
std::shared_ptr<const Router::RootFolder> Router::rootFolder() const
{
    const auto now = Clock::now();
    std::lock_guard lock(m_rootMutex);
    if (m_root && now - m_root->opened < std::chrono::seconds(1))
        return m_root;
    std::error_code error;
    fs::path path = fs::canonical(m_staticRoot, error);
    if (error)
        return m_root = nullptr; // not there (yet): asked again next time
    // O_PATH gives a descriptor that serves only as the starting point for opening files beneath
    // it.
    const int dir = ::open(path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0)
        return m_root = nullptr;
    // The new folder starts with an empty cache, so a file changed on disk shows up after about a
    // second. Requests still holding the old folder keep its descriptor open until they are done.
    m_root = std::make_shared<const RootFolder>(std::move(path), dir, now);
    return m_root;
}

namespace {
const char *const kOutside = "Acesso negado: o caminho sai da pasta de arquivos públicos";

// Unknown paths are the common case of a scan: answered without unwinding, from one reply.
RestResponse notFound()
{
    static const RestResponse reply = Router::errorReply(404, "Recurso não encontrado");
    return reply;
}

// What the folder keeps of the files read from it.
constexpr size_t kCachedFilesMax = 256;
constexpr size_t kCachedBytesMax = 4 * 1024 * 1024;
} // namespace

std::shared_ptr<const Router::RootFolder::File>
Router::RootFolder::cached(const std::string &relative) const
{
    std::lock_guard lock(m_mutex);
    const auto it = m_files.find(relative);
    // Returned as a shared pointer, so the entry can be copied from after the lock is released.
    return it == m_files.end() ? nullptr : it->second;
}

void Router::RootFolder::remember(const std::string &relative, const RestResponse &read) const
{
    std::lock_guard lock(m_mutex);
    // Nothing is evicted when a limit is reached; further files are read from disk until the next
    // folder replaces this one.
    if (m_files.size() >= kCachedFilesMax || m_bytes + read.body.size() > kCachedBytesMax)
        return;
    // Two requests may have read the same file at once. emplace() keeps the first entry, and its
    // size is added only when it was really inserted.
    if (m_files.emplace(relative, std::make_shared<const File>(File{read.body, read.contentType}))
            .second)
        m_bytes += read.body.size();
}

RestResponse Router::staticFile(const RestRequest &request) const
{
    // The path is percent-decoded, so "%00" can put a zero byte in it. The system calls would stop
    // there and open a different name from the one checked here.
    if (m_staticRoot.empty() || request.path().find('\0') != std::string::npos)
        return notFound();
    const auto relative = relativeInside(request.path());
    if (!relative)
        throw ApiError(403, kOutside);
    if (relative->empty() || isHidden(*relative))
        return notFound();
    const auto folder = rootFolder();
    if (!folder)
        return notFound();
    // Keyed by the cleaned path, so "/a//b" and "/a/b" share an entry. A hit touches no file.
    if (const auto file = folder->cached(relative->native())) {
        RestResponse response;
        response.body = file->body;
        response.contentType = file->contentType;
        return response;
    }
    RestResponse response = readStaticFile(*folder, *relative);
    // Only whole files answered from memory are kept: a miss has status 404 and a streamed file
    // has response.file set.
    if (response.statusCode == 200 && response.file.empty())
        folder->remember(relative->native(), response);
    return response;
}

RestResponse Router::readStaticFile(const RootFolder &folder, const fs::path &relative) const
{
    const fs::path &root = folder.path;
    // The kernel resolves the path and refuses any step (a symbolic link too) that leaves
    // the root: one call instead of reading every link on the way.
    open_how how{};
    how.flags = O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY; // a FIFO must not block us
    // Links that stay inside the root still work; the jumping links found under /proc are refused.
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;
    const int fd = static_cast<int>(
        ::syscall(SYS_openat2, folder.dir.get(), relative.c_str(), &how, sizeof how));
    // Saved at once, because the allocation on the next line may change errno.
    const int openError = errno;
    auto handle = std::make_shared<FileHandle>(fd);
    if (fd < 0 && openError == ENOSYS) {
        // An older kernel: resolve every link ourselves.
        std::error_code error;
        const fs::path file = fs::canonical(root / relative, error);
        if (error)
            return notFound();
        // root is already canonical from rootFolder(), so it can be compared with the resolved
        // file component by component.
        if (!isWithin(root, file))
            throw ApiError(403, kOutside);
        handle = std::make_shared<FileHandle>(
            ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    } else if (fd < 0) {
        // EXDEV is how openat2 reports a step out of the root; other failures look like a missing
        // file.
        if (openError == EXDEV)
            throw ApiError(403, kOutside);
        return notFound();
    }
    struct stat info
    {
    };
    // Asked of the open descriptor, so the answer is about the very file that will be read, even
    // if the name is replaced meanwhile. Folders, FIFOs and devices end as 404.
    if (handle->get() < 0 || ::fstat(handle->get(), &info) != 0 || !S_ISREG(info.st_mode))
        return notFound();
    RestResponse response;
    fs::path file = root / relative;
    // Chosen from the requested name, not from the target of a link.
    response.contentType = ContentTypes::forFile(file);
    // A small file (most of a web page) is read here, in one call, and answered from memory;
    // a larger one is streamed from the open file.
    if (info.st_size <= kInlineFileBytes && readWhole(handle->get(), info.st_size, response.body))
        return response;
    // Reached for a large file, or when a small one changed size during the read. The second case
    // leaves partial content and a moved file position, so both are reset before streaming.
    response.body.clear();
    ::lseek(handle->get(), 0, SEEK_SET);
    response.file = std::move(file);
    response.openedFile = std::move(handle);
    return response;
}
