#include "rest/api/HealthController.h"

#include "engine/RAdivov.h"
#include "rest/api/ControllerRoute.h"
#include "rest/api/Router.h"
#include "rest/http/ApiError.h"
#include "util/ServiceMetrics.h"

#include <cmath>
#include <nlohmann/json.hpp>

HealthController::HealthController(StatusSource engineStatus, PageScriptSource pageScript,
                                   ConditionSource condition)
    : m_engineStatus(std::move(engineStatus)), m_pageScript(std::move(pageScript)),
      m_condition(std::move(condition))
{
}

void HealthController::install(Router &router, StatusSource engineStatus,
                               PageScriptSource pageScript, ConditionSource condition)
{
    auto controller = std::make_shared<HealthController>(
        std::move(engineStatus), std::move(pageScript), std::move(condition));
    RouteOptions options;
    options.blocking = false; // reads atomics only
    options.preflight = RouteOptions::refusedPreflight("Method Not Allowed");
    router.addRoute("/health", controllerRoute(std::move(controller), &HealthController::health),
                    options);
}

std::string HealthController::problem(TStatusType status, unsigned long long browsersRunning,
                                      const EngineCondition &condition)
{
    switch (status) {
    case Server_TimeOut:
        return "the login timed out";
    // "Finished, wait for the application to close": it never closes, and unless a recovery
    // is under way nothing starts a new login.
    case Inject_Destroy:
        return condition.recovering ? std::string()
                                    : "the WhatsApp session ended and nothing will start a new "
                                      "login (a client must start one)";
    // States that live in the page: without a browser they are a stale report of a crash.
    case Inject_Initialized:
    case Server_Connected:
    case Server_ConnectingNoPhone:
    case Server_ConnectingReaderCode:
        return browsersRunning == 0 ? "the browser is not running" : std::string();
    case Inject_Initializing:
    case Server_Connecting:
        if (!condition.pageLoadError.isEmpty())
            return "WhatsApp Web could not be loaded: " + condition.pageLoadError.toStdString();
        return status == Server_Connecting && browsersRunning == 0 ? "the browser is not running"
                                                                   : std::string();
    default:
        return {};
    }
}

void HealthController::health(const RestRequest &request, RestResponse &response) const
{
    if (request.method() != TRequestType::rtGet)
        throw ApiError(405, "Method Not Allowed");
    const ServiceMetrics &metrics = ServiceMetrics::instance();
    const TStatusType status = m_engineStatus();
    const unsigned long long browsers = metrics.browsersRunning();
    const std::string reason =
        problem(status, browsers, m_condition ? m_condition() : EngineCondition{});
    const bool error = !reason.empty();
    nlohmann::json body = {
        {"server", "up"},
        {"status", error ? "error" : "ok"},
        {"whatsapp", RAdivov::StatusToStr(status).toStdString()},
        {"whatsappStatus", int(status)},
        {"uptimeSeconds", static_cast<long long>(std::floor(metrics.uptimeSeconds()))},
        {"browserRunning", browsers > 0},
    };
    if (error)
        body["reason"] = reason;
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
