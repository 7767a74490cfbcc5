#include "rest/Router.h"

#include "app/TVexException.h"
#include "rest/ApiError.h"
#include "rest/ContentTypes.h"
#include "rest/ErrosRest.h"

#include <boost/beast/core/string.hpp>
#include <mutex>

namespace fs = std::filesystem;

namespace {

// The request path as a path below the root, or nullopt when it climbs above it.
std::optional<fs::path> relativeInside(std::string_view requestPath)
{
    fs::path relative;
    int depth = 0;
    size_t start = 0;
    while (start <= requestPath.size()) {
        // Backslashes separate too: a Windows client may send them.
        size_t end = requestPath.find_first_of("/\\", start);
        if (end == std::string_view::npos)
            end = requestPath.size();
        const std::string_view segment = requestPath.substr(start, end - start);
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
        relative /= std::string(segment);
    }
    return relative;
}

bool isWithin(const fs::path &root, const fs::path &file)
{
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
    for (auto &existing : m_routes) {
        if (existing.path == path) {
            existing = Route{path, std::move(handler), options};
            return;
        }
    }
    m_routes.push_back(Route{path, std::move(handler), options});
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

RestResponse Router::uncataloguedError()
{
    RestResponse response;
    response.statusCode = 500;
    response.body = EnvelopeErro(500, MensagemJson("Erro não catalogado"));
    return response;
}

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
        const int status = error.status() >= 200 && error.status() <= 599 ? error.status() : 500;
        if (error.envelope() == ApiError::Envelope::Content) {
            RestResponse response;
            response.statusCode = status;
            response.body = EnvelopeConteudo(status, MensagemJson(error.message()));
            return response;
        }
        return errorReply(status, error.message());
    } catch (...) {
        failure = TErrorInfo::current();
    }
    // The reason goes to the error log only; the client never sees it.
    try {
        std::shared_lock lock(m_mutex);
        if (m_reportError)
            m_reportError(where, failure);
    } catch (...) {
    }
    return uncataloguedError();
}

RestResponse Router::dispatch(HttpRequest &&request, ClientInfo client) const noexcept
{
    std::string where;
    try {
        // Without the query: it may carry a token.
        const std::string_view target = request.target();
        where = std::string(request.method_string()) + " " +
                std::string(target.substr(0, target.find('?')));
    } catch (...) {
    }
    return guarded(where, [&] {
        RestRequest rest = RestRequest::fromHttp(std::move(request));
        rest.setClient(std::move(client));
        return route(rest);
    });
}

RestResponse Router::dispatch(const RestRequest &request) const noexcept
{
    return guarded(request.path(), [&] { return route(request); });
}

RestResponse Router::route(const RestRequest &request) const
{
    std::shared_lock lock(m_mutex);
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
        if (request.method() == TRequestType::rtGet)
            return staticFile(request);
        throw ApiError(404, "Recurso não encontrado");
    }
    // Copies, so the lock is not held while the handler runs (it may wait for the UI thread).
    const RestHandler handler = found->handler;
    const bool needsToken = found->options.needsToken;
    const auto authenticator = m_authenticator;
    lock.unlock();

    if (needsToken) {
        if (!authenticator)
            throw ApiError(401, "Autenticação por token não configurada");
        if (auto refusal = authenticator->check(request))
            return std::move(*refusal);
    }
    RestResponse response;
    handler(request, response);
    return response;
}

RestResponse Router::staticFile(const RestRequest &request) const
{
    if (m_staticRoot.empty() || request.path().find('\0') != std::string::npos)
        throw ApiError(404, "Recurso não encontrado");
    const auto relative = relativeInside(request.path());
    if (!relative)
        throw ApiError(403, "Acesso negado: o caminho sai da pasta de arquivos públicos");
    std::error_code error;
    const fs::path root = fs::canonical(m_staticRoot, error);
    if (error || relative->empty())
        throw ApiError(404, "Recurso não encontrado");
    // Canonical form resolves symbolic links, so a link pointing outside is caught here.
    const fs::path file = fs::canonical(root / *relative, error);
    if (error)
        throw ApiError(404, "Recurso não encontrado");
    if (!isWithin(root, file))
        throw ApiError(403, "Acesso negado: o caminho sai da pasta de arquivos públicos");
    if (!fs::is_regular_file(file, error))
        throw ApiError(404, "Recurso não encontrado");
    RestResponse response;
    response.file = file;
    response.contentType = ContentTypes::forFile(file);
    return response;
}
