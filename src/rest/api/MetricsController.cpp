#include "rest/api/MetricsController.h"

#include "rest/auth/LocalTrust.h"
#include "rest/auth/RequestOrigin.h"

#include "rest/api/ControllerRoute.h"
#include "rest/api/Router.h"
#include "rest/http/ApiError.h"
#include "rest/metrics/MetricsText.h"
#include "util/ProcessStats.h"
#include "util/ServiceMetrics.h"

#include <array>
#include <chrono>

namespace {

// Label values of the send counters, in the order of their enumerations.
constexpr std::array<const char *, SendKindCount> kKinds = {"text", "file"};
constexpr std::array<const char *, SendRefusalCount> kReasons = {"not_logged_in", "bad_parameters",
                                                                 "server_error", "engine"};

// The engine states by name, in the order of their values.
constexpr std::array<const char *, TStatusTypeCount> kStates = {
    "Inject_Initialized",       "Inject_Initializing",         "Inject_Destroying",
    "Inject_Destroy",           "Server_Disconnected",         "Server_Disconnecting",
    "Server_Connected",         "Server_ConnectedDown",        "Server_Connecting",
    "Server_ConnectingNoPhone", "Server_ConnectingReaderCode", "Server_TimeOut"};

} // namespace

MetricsController::MetricsController(const Router &router, Sources sources)
    : m_router(router), m_sources(std::move(sources))
{
}

void MetricsController::install(Router &router, Sources sources)
{
    auto controller = std::make_shared<MetricsController>(router, std::move(sources));
    RouteOptions options;
    options.blocking = false; // reads counters only
    options.preflight = RouteOptions::refusedPreflight("Method Not Allowed");
    router.addRoute("/metrics", controllerRoute(std::move(controller), &MetricsController::metrics),
                    options);
}

void MetricsController::metrics(const RestRequest &request, RestResponse &response) const
{
    if (request.method() != TRequestType::rtGet)
        throw ApiError(405, "Method Not Allowed");
    // Open without a token only to this machine's own, non-browser-forwarded requests.
    if (!LocalTrust::granted(request) || RequestOrigin::foreign(request)) {
        const auto authenticator = m_router.authenticator();
        if (!authenticator)
            throw ApiError(403, "Métricas só para clientes locais ou com token");
        if (auto refusal = authenticator->check(request)) {
            response = std::move(*refusal);
            return;
        }
    }
    response.statusCode = 200;
    response.contentType = MetricsText::kContentType;
    response.body = text();
    response.headers.emplace_back("Cache-Control", "no-store");
}

std::string MetricsController::text() const
{
    MetricsText out;
    m_router.requestMetrics().write(out);
    writeSends(out);
    writeEngine(out);
    writeWebhooks(out);
    writeProcess(out);
    return out.take();
}

void MetricsController::writeSends(MetricsText &out) const
{
    const ServiceMetrics &metrics = ServiceMetrics::instance();
    const auto byKind = [&](const char *name, const char *help, auto read) {
        out.family(name, "counter", help);
        for (int kind = 0; kind < SendKindCount; ++kind)
            out.sample(name, {{"kind", kKinds[std::size_t(kind)]}}, read(SendKind(kind)));
    };
    byKind("rz_sends_accepted_total", "Sends the engine queued, by kind (text or file).",
           [&](SendKind kind) { return metrics.sendsAccepted(kind); });
    byKind("rz_sends_delivered_total", "Queued sends run in the WhatsApp page, by kind.",
           [&](SendKind kind) { return metrics.sendsDelivered(kind); });
    byKind("rz_sends_dropped_total", "Queued sends that found no page when due, by kind.",
           [&](SendKind kind) { return metrics.sendsDropped(kind); });
    out.family("rz_sends_refused_total", "counter",
               "Sends refused before they were queued, by reason.");
    for (int reason = 0; reason < SendRefusalCount; ++reason)
        out.sample("rz_sends_refused_total", {{"reason", kReasons[std::size_t(reason)]}},
                   metrics.sendsRefused(SendRefusal(reason)));
}

void MetricsController::writeEngine(MetricsText &out) const
{
    const ServiceMetrics &metrics = ServiceMetrics::instance();
    if (m_sources.engineStatus) {
        const TStatusType status = m_sources.engineStatus();
        out.family("rz_whatsapp_status", "gauge",
                   "The WhatsApp engine state: 1 for the current state, 0 for the others.");
        for (int state = 0; state < TStatusTypeCount; ++state)
            out.sample("rz_whatsapp_status", {{"state", kStates[std::size_t(state)]}},
                       std::uint64_t(state == int(status)));
        out.family("rz_whatsapp_logged_in", "gauge", "1 while the WhatsApp account is logged in.");
        out.sample("rz_whatsapp_logged_in", {}, std::uint64_t(status == Inject_Initialized));
    }
    if (m_sources.pendingOperations) {
        out.family("rz_pending_operations", "gauge",
                   "Engine operations queued and waiting for their delay.");
        out.sample("rz_pending_operations", {}, std::uint64_t(m_sources.pendingOperations()));
    }
    if (m_sources.pageScript) {
        const std::optional<PageScriptReport> report = m_sources.pageScript();
        out.family("rz_page_script_missing_bindings", "gauge",
                   "Page internals the page script did not find at its last self-check.");
        out.sample("rz_page_script_missing_bindings", {},
                   std::uint64_t(report ? report->missing.size() : 0));
    }
    out.family("rz_browser_starts_total", "counter", "Browser processes started.");
    out.sample("rz_browser_starts_total", {}, metrics.browserStarts());
    out.family("rz_browser_unexpected_ends_total", "counter",
               "Browser processes that ended without being asked to (crash, kill).");
    out.sample("rz_browser_unexpected_ends_total", {}, metrics.browserUnexpectedEnds());
    out.family("rz_browsers_running", "gauge", "Browser processes running.");
    out.sample("rz_browsers_running", {}, metrics.browsersRunning());
}

void MetricsController::writeWebhooks(MetricsText &out) const
{
    if (!m_sources.webhooks)
        return;
    const auto depth = m_sources.webhooks();
    if (!depth)
        return;
    out.family("rz_webhook_deliveries_pending", "gauge", "Webhook deliveries still to make.");
    out.sample("rz_webhook_deliveries_pending", {}, double(depth->pending));
    out.family("rz_webhook_deliveries_failed", "gauge",
               "Webhook deliveries kept as failed (see /webhook/falhas).");
    out.sample("rz_webhook_deliveries_failed", {}, double(depth->failed));
}

void MetricsController::writeProcess(MetricsText &out)
{
    const ServiceMetrics &metrics = ServiceMetrics::instance();
    out.family("rz_uptime_seconds", "gauge", "Seconds since the gateway started.");
    out.sample("rz_uptime_seconds", {}, metrics.uptimeSeconds());
    const auto stats = ProcessStats::read();
    if (!stats)
        return;
    out.family("rz_process_resident_memory_bytes", "gauge", "Resident memory of the gateway.");
    out.sample("rz_process_resident_memory_bytes", {}, stats->residentBytes);
    out.family("rz_process_virtual_memory_bytes", "gauge", "Virtual memory of the gateway.");
    out.sample("rz_process_virtual_memory_bytes", {}, stats->virtualBytes);
    out.family("rz_process_cpu_seconds_total", "counter",
               "CPU time the gateway used, user and system.");
    out.sample("rz_process_cpu_seconds_total", {}, stats->cpuSeconds);
    out.family("rz_process_start_time_seconds", "gauge",
               "When the gateway started, in seconds since the Unix epoch.");
    out.sample("rz_process_start_time_seconds", {}, stats->startTimeSeconds);
    out.family("rz_process_open_fds", "gauge", "File descriptors the gateway holds open.");
    out.sample("rz_process_open_fds", {}, stats->openFds);
}
