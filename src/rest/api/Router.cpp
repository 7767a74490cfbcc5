#include "rest/api/Router.h"

#include "app/TVexException.h"
#include "rest/http/ApiError.h"
#include "rest/http/ErrosRest.h"

#include "rest/http/ErrorReply.h"

#include <boost/beast/core/string.hpp>
#include <mutex>

namespace fs = std::filesystem;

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

std::shared_ptr<const RestHandler> RouteOptions::refusedPreflight(std::string message)
{
    return std::make_shared<const RestHandler>(
        [message = std::move(message)](const RestRequest &, RestResponse &) {
            throw ApiError(405, message);
        });
}

void Router::addRoute(const std::string &path, RestHandler handler, RouteOptions options)
{
    std::unique_lock lock(m_mutex);
    Route route{path, std::make_shared<const RestHandler>(std::move(handler)), options,
                &m_metrics->forRoute(path)};
    for (auto &existing : m_routes) {
        if (existing.path == path) {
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
    m_staticFiles.setRoot(root);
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
    return ErrorReply(status, message);
}

RestResponse Router::refusal(const ApiError &error)
{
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
    return UncataloguedErrorReply();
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
        if (!error.logDetail().empty())
            report(where, TErrorInfo{QStringLiteral("ApiError"), QStringLiteral("ApiError"),
                                     QString::fromStdString(error.logDetail())});
        return refusal(error);
    } catch (...) {
        failure = TErrorInfo::current();
    }
    report(where, failure);
    return uncataloguedError();
}

// The reason goes to the error log only; the client never sees it.
void Router::report(const std::string &where, const TErrorInfo &failure) const noexcept
{
    try {
        std::shared_lock lock(m_mutex);
        if (m_reportError)
            m_reportError(where, failure);
    } catch (...) {
    }
}

std::string Router::where(const boost::beast::http::request_header<> &request)
{
    // Without the query: it may carry a token.
    const std::string_view target = request.target();
    return std::string(request.method_string()) + " " +
           std::string(target.substr(0, target.find('?')));
}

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
        at = where(request.base());
    } catch (...) {
    }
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

Router::Prepared Router::prepare(SpooledHttpRequest &&request, ClientInfo client) const noexcept
{
    Prepared out;
    const auto start = startClock();
    try {
        const std::string at = where(request.base());
        if (request.body().file) {
            // Decoding a large body reads the disk: not on the connection's thread.
            auto whole = std::make_shared<SpooledHttpRequest>(std::move(request));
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
        out.reply = guarded(at, [&] {
            rest = std::make_shared<RestRequest>(RestRequest::fromHttp(std::move(request)));
            rest->setClient(std::move(client));
            auto step = resolve(*rest, counter);
            if (auto *reply = std::get_if<RestResponse>(&step))
                return std::move(*reply);
            const Target &target = std::get<Target>(step);
            RestResponse response;
            const RouteOptions &options = target.options;
            if (options.blockingFor ? options.blockingFor(*rest) : options.blocking)
                waits = target.handler;
            else
                (*target.handler)(*rest, response);
            return response;
        });
        if (waits) {
            out.reply.reset();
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
        out.deferred = nullptr;
    }
    return out;
}

std::variant<RestResponse, Router::Target> Router::resolve(const RestRequest &request,
                                                           RouteMetrics *&counter) const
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
        if (request.method() != TRequestType::rtGet)
            throw ApiError(404, "Recurso não encontrado");
        RestResponse file = m_staticFiles.answer(request);
        if (file.statusCode < 300) // a file served; a miss counts as "other"
            counter = &m_metrics->staticFiles();
        return file;
    }
    counter = found->metrics;
    if (request.method() == TRequestType::rtOption) {
        // A preflight asks whether it may, it does nothing: never the route's own work.
        const auto preflight = found->options.preflight;
        lock.unlock();
        RestResponse reply;
        reply.contentType = "text/plain; charset=utf-8"; // no body
        if (preflight)
            (*preflight)(request, reply);
        return reply;
    }
    // Copies, so the lock is not held while the handler runs (it may wait for the UI thread).
    Target target{found->handler, found->options};
    const auto authenticator = m_authenticator;
    lock.unlock();

    if (target.options.needsToken) { // OPTIONS never gets here
        if (!authenticator)
            throw ApiError(401, "Autenticação por token não configurada");
        if (auto refusal = authenticator->check(request))
            return std::move(*refusal);
    }
    return target;
}

RestResponse Router::route(const RestRequest &request, RouteMetrics *&counter) const
{
    auto step = resolve(request, counter);
    if (auto *reply = std::get_if<RestResponse>(&step))
        return std::move(*reply);
    RestResponse response;
    (*std::get<Target>(step).handler)(request, response);
    return response;
}
