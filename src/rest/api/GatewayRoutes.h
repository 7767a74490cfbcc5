#pragma once

#include "rest/api/AttachmentStore.h"
#include "rest/api/DashboardEngine.h"
#include "rest/api/HealthController.h"
#include "rest/auth/TokenLoginSettings.h"
#include "rest/auth/TokenService.h"

#include <functional>
#include <memory>

class FailedLoginLimiter;
class PagesController;
class RestApi;
class Router;
class WebhookController;
class WebhookService;
class WhatsappLink;

// Every route of the gateway, installed on one router in one place: the program and the test
// that checks the API document against the route table both install them through here.
class GatewayRoutes
{
public:
    struct Sources
    {
        HealthController::StatusSource engineStatus;       // /health
        HealthController::ConditionSource engineCondition; // /health: recovery, page load
        std::shared_ptr<WhatsappLink> whatsapp;            // the JSON events
        TokenLoginSettings tokenLogin;
        FailedLoginLimiter *loginLimiter = nullptr; // shared by the token login and the pages
        AttachmentStore attachments;
        std::shared_ptr<DashboardEngine> dashboard;     // the HTML pages
        WebhookService *webhooks = nullptr;             // null: no webhook routes
        TokenService::Clock clock = {};                 // the tokens' clock (tests move it)
        std::function<std::size_t()> pendingOperations; // /metrics: the engine's queue
        bool metrics = true; // false: no request counting and no /metrics
    };

    explicit GatewayRoutes(Sources sources);
    ~GatewayRoutes();
    GatewayRoutes(const GatewayRoutes &) = delete;
    GatewayRoutes &operator=(const GatewayRoutes &) = delete;

    // Registers every route and the token check; this object must outlive the router's use.
    void install(Router &router);

    const RestApi &restApi() const { return *m_restApi; }

private:
    void installMetrics(Router &router) const;

    HealthController::StatusSource m_engineStatus;
    HealthController::PageScriptSource m_pageScript;
    HealthController::ConditionSource m_engineCondition;
    std::function<std::size_t()> m_pendingOperations;
    WebhookService *m_webhookService = nullptr;
    bool m_metrics = true;
    std::unique_ptr<RestApi> m_restApi;
    std::shared_ptr<DashboardEngine> m_dashboard; // the pages' and the pairing page's
    std::shared_ptr<PagesController> m_pages;
    std::unique_ptr<WebhookController> m_webhooks;
};
