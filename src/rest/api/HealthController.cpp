#include "rest/api/HealthController.h"

#include "engine/RAdivov.h"
#include "rest/api/ControllerRoute.h"
#include "rest/api/Router.h"
#include "rest/http/ApiError.h"
#include "util/ServiceMetrics.h"

#include <cmath>
#include <nlohmann/json.hpp>

HealthController::HealthController(StatusSource engineStatus, PageScriptSource pageScript)
    : m_engineStatus(std::move(engineStatus)), m_pageScript(std::move(pageScript))
{
}

void HealthController::install(Router &router, StatusSource engineStatus,
                               PageScriptSource pageScript)
{
    auto controller =
        std::make_shared<HealthController>(std::move(engineStatus), std::move(pageScript));
    RouteOptions options;
    options.blocking = false; // reads atomics only
    options.preflight = RouteOptions::refusedPreflight("Method Not Allowed");
    router.addRoute("/health", controllerRoute(std::move(controller), &HealthController::health),
                    options);
}

bool HealthController::inError(TStatusType status, unsigned long long browsersRunning)
{
    switch (status) {
    case Server_TimeOut:
        return true;
    // States that live in the page: without a browser they are a stale report of a crash.
    case Inject_Initialized:
    case Server_Connected:
    case Server_Connecting:
    case Server_ConnectingNoPhone:
    case Server_ConnectingReaderCode:
        return browsersRunning == 0;
    default:
        return false;
    }
}

void HealthController::health(const RestRequest &request, RestResponse &response) const
{
    if (request.method() != TRequestType::rtGet)
        throw ApiError(405, "Method Not Allowed");
    const ServiceMetrics &metrics = ServiceMetrics::instance();
    const TStatusType status = m_engineStatus();
    const unsigned long long browsers = metrics.browsersRunning();
    const bool error = inError(status, browsers);
    nlohmann::json body = {
        {"server", "up"},
        {"status", error ? "error" : "ok"},
        {"whatsapp", RAdivov::StatusToStr(status).toStdString()},
        {"whatsappStatus", int(status)},
        {"uptimeSeconds", static_cast<long long>(std::floor(metrics.uptimeSeconds()))},
        {"browserRunning", browsers > 0},
    };
    // What broke when WhatsApp Web changed; not a failure of the service itself.
    if (const std::optional<PageScriptReport> report =
            m_pageScript ? m_pageScript() : std::nullopt) {
        nlohmann::json missing = nlohmann::json::array();
        for (const QString &name : report->missing)
            missing.push_back(name.toStdString());
        body["pageScript"] = {{"version", report->version.toStdString()}, {"missing", missing}};
    }
    response.statusCode = error ? 503 : 200;
    response.body = body.dump();
    response.headers.emplace_back("Cache-Control", "no-store");
}
