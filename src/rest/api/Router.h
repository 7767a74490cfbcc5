#pragma once

#include "app/TErrorInfo.h"
#include "rest/auth/RestAuthenticator.h"
#include "rest/http/HttpTypes.h"
#include "rest/http/RequestHandler.h"
#include "rest/http/RestRequest.h"
#include "rest/http/RestResponse.h"
#include "rest/http/StaticFiles.h"
#include "rest/metrics/RequestMetrics.h"

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <unordered_map>
#include <variant>
#include <vector>

class ApiError;

// A handler sets the status and replaces the body; it may throw ApiError to refuse.
using RestHandler = std::function<void(const RestRequest &, RestResponse &)>;

struct RouteOptions
{
    bool needsToken = false; // the authenticator must let the request through first
    bool ignoreCase = false; // the path matches in any letter case
    // The handler may wait (for the UI thread): it runs on the handler pool. A handler that
    // never waits may run right where the request was read.
    bool blocking = true;
    // When set, decides for each request instead of blocking: a route that waits only for
    // some requests (an upload to write to disk) answers the others where they were read.
    bool (*blockingFor)(const RestRequest &) = nullptr;
    // What OPTIONS (a CORS preflight, which needs no token) answers, if not 200 without a
    // body. It must do no work of the route: the router never passes OPTIONS to the handler.
    std::shared_ptr<const RestHandler> preflight = nullptr;
    // A preflight answer for routes that take no OPTIONS: 405 with message.
    static std::shared_ptr<const RestHandler> refusedPreflight(std::string message);
};

// Route table and static files. Every HTTP method but OPTIONS reaches a route's handler (it
// checks the method itself); OPTIONS gets the route's preflight answer; GET of any other path is
// looked up under the static root. Every error, whoever raises it, becomes a reply in errorReply.
// Each reply is counted in requestMetrics() under its route, "static" or "other".
class Router : public RequestHandler
{
public:
    Router();

    // path is exact ("/send"); a later registration of the same path replaces the earlier one.
    void addRoute(const std::string &path, RestHandler handler, RouteOptions options = {});

    struct RouteInfo
    {
        std::string path;
        RouteOptions options;
    };
    // The route table in the order of registration (the API document is checked against it).
    std::vector<RouteInfo> routes() const;
    void setAuthenticator(std::shared_ptr<RestAuthenticator> authenticator);
    static constexpr off_t kInlineFileBytes = StaticFiles::kInlineFileBytes;
    // Folder of the static files; empty serves none.
    void setStaticRoot(const std::filesystem::path &root) override;
    // The address "/" is served as (default "/main").
    void setDefaultUrl(const std::string &url);
    // Where errors that reach the catch-all are told (default: the error log).
    using ErrorReporter = std::function<void(const std::string &where, const TErrorInfo &error)>;
    void setErrorReporter(ErrorReporter reporter);
    // The token check guarded routes run (null before one is set).
    std::shared_ptr<RestAuthenticator> authenticator() const;

    RequestMetrics &requestMetrics() override { return *m_metrics; }
    const RequestMetrics &requestMetrics() const { return *m_metrics; }

    // Never throws: a handler's ApiError gives its status and envelope, anything else 500.
    RestResponse dispatch(HttpRequest &&request, ClientInfo client = {}) const noexcept;
    RestResponse dispatch(const RestRequest &request) const noexcept;

    // A request as a connection reads it, split at the first point that may wait: everything
    // that never waits (parameters, static files, refusals, the token check, handlers of
    // routes with blocking=false) runs here and gives reply; the handler of a blocking route
    // (and the decoding of a body kept on disk) is left in deferred, to run on a thread that
    // may wait. The router must outlive deferred. Never throws.
    Prepared prepare(SpooledHttpRequest &&request, ClientInfo client) const noexcept override;

    // The one mapping of an error to a reply: status plus EnvelopeErro around the message.
    static RestResponse errorReply(int status, std::string_view message);
    // The reply for a typed error: what a thrown ApiError becomes, and what a handler answers
    // where a refusal is the common case and unwinding would cost more than the request.
    static RestResponse refusal(const ApiError &error);
    static RestResponse uncataloguedError();

private:
    using Clock = std::chrono::steady_clock;

    struct Route
    {
        std::string path;
        std::shared_ptr<const RestHandler> handler;
        RouteOptions options;
        RouteMetrics *metrics;
    };
    struct Target
    {
        std::shared_ptr<const RestHandler> handler;
        RouteOptions options;
    };

    // The reply when the request does not reach a handler (static file, 404, the token check
    // refused it), else the handler to run. counter is set to where the reply is counted.
    std::variant<RestResponse, Target> resolve(const RestRequest &request,
                                               RouteMetrics *&counter) const;
    RestResponse route(const RestRequest &request, RouteMetrics *&counter) const;
    // Counts reply under counter (other when none was found), timed from start.
    RestResponse counted(RestResponse &&reply, RouteMetrics *counter,
                         std::optional<Clock::time_point> start) const noexcept;
    std::optional<Clock::time_point> startClock() const;
    static std::string where(const boost::beast::http::request_header<> &request);
    void report(const std::string &where, const TErrorInfo &failure) const noexcept;
    RestResponse guarded(const std::string &where,
                         const std::function<RestResponse()> &fn) const noexcept;

    mutable std::shared_mutex m_mutex;
    std::vector<Route> m_routes;
    std::shared_ptr<RestAuthenticator> m_authenticator;
    StaticFiles m_staticFiles;
    std::string m_defaultUrl = "/main";
    ErrorReporter m_reportError;
    std::shared_ptr<RequestMetrics> m_metrics = std::make_shared<RequestMetrics>();
};
