#pragma once

#include "model/PageScriptReport.h"

#include "browser/console/TStatusType.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

class MetricsText;
class RestRequest;
class Router;
struct RestResponse;

// GET /metrics in the Prometheus text format: the router's request counters, sends, the
// engine's state and queue, the browser, webhooks and the process. Open to loopback clients
// that name this server (LocalTrust) and are not a browser asking for a page of another
// origin; others need a valid token (the check of the token routes, with its refusal). Never waits
// for the UI thread: everything it reads is an atomic or a short read under a lock of its own.
class MetricsController
{
public:
    struct WebhookDepth
    {
        std::int64_t pending = 0;
        std::int64_t failed = 0;
    };
    // Where the values of other layers come from; an empty function leaves its families out.
    struct Sources
    {
        std::function<TStatusType()> engineStatus;
        std::function<std::size_t()> pendingOperations;
        std::function<std::optional<WebhookDepth>()> webhooks;       // empty optional: no queue
        std::function<std::optional<PageScriptReport>()> pageScript; // the last self-check
    };

    // The controller reads the request counters of router and its token check.
    MetricsController(const Router &router, Sources sources);

    // Registers GET /metrics on router (never blocking).
    static void install(Router &router, Sources sources);

    void metrics(const RestRequest &request, RestResponse &response) const;

    // The whole exposition text.
    std::string text() const;

private:
    void writeSends(MetricsText &out) const;
    void writeEngine(MetricsText &out) const;
    void writeWebhooks(MetricsText &out) const;
    static void writeProcess(MetricsText &out);

    const Router &m_router;
    Sources m_sources;
};
