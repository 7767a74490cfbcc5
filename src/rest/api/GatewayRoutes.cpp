#include "rest/api/GatewayRoutes.h"

#include "rest/api/MetricsController.h"
#include "rest/api/OpenApiController.h"
#include "rest/api/PagesController.h"
#include "rest/api/PairingCodePage.h"
#include "rest/api/RestApi.h"
#include "rest/api/Router.h"
#include "rest/api/WebhookController.h"
#include "rest/api/WhatsappLink.h"
#include "rest/auth/DashboardAccess.h"
#include "rest/auth/FailedLoginLimiter.h"
#include "rest/auth/TokenDashboardLogin.h"
#include "webhook/WebhookService.h"

#include <stdexcept>

GatewayRoutes::GatewayRoutes(Sources sources)
    : m_engineStatus(std::move(sources.engineStatus)),
      m_engineCondition(std::move(sources.engineCondition)),
      m_pendingOperations(std::move(sources.pendingOperations)), m_webhookService(sources.webhooks),
      m_metrics(sources.metrics)
{
    if (!m_engineStatus || !sources.whatsapp || !sources.loginLimiter || !sources.dashboard)
        throw std::invalid_argument("GatewayRoutes needs the engine, the pages and a limiter");
    m_pageScript = [link = sources.whatsapp] { return link->pageScript(); };
    m_restApi = std::make_unique<RestApi>(std::move(sources.whatsapp), sources.tokenLogin,
                                          *sources.loginLimiter, std::move(sources.attachments),
                                          std::move(sources.clock));
    // Remote dashboard browsers log in with the token login's account.
    m_dashboard = sources.dashboard;
    m_pages = std::make_shared<PagesController>(
        std::move(sources.dashboard),
        std::make_shared<DashboardAccess>(std::make_shared<TokenDashboardLogin>(
            m_restApi->credentials(), *sources.loginLimiter)));
    if (sources.webhooks)
        m_webhooks = std::make_unique<WebhookController>(*sources.webhooks);
}

GatewayRoutes::~GatewayRoutes() = default;

void GatewayRoutes::install(Router &router)
{
    HealthController::install(router, m_engineStatus, m_pageScript, m_engineCondition);
    installMetrics(router);
    m_restApi->install(router);
    PagesController::install(router, m_pages);
    PairingCodePage::install(router, m_pages, m_dashboard);
    if (m_webhooks)
        m_webhooks->registerRoutes(router);
    OpenApiController::install(router);
}

// /metrics reads the engine through the sources and the webhook queue (made before the server
// starts, gone after it stops). Without metrics no request is counted.
void GatewayRoutes::installMetrics(Router &router) const
{
    if (!m_metrics) {
        router.requestMetrics().setEnabled(false);
        return;
    }
    MetricsController::Sources sources;
    sources.engineStatus = m_engineStatus;
    sources.pendingOperations = m_pendingOperations;
    sources.pageScript = m_pageScript;
    if (WebhookService *webhooks = m_webhookService)
        sources.webhooks = [webhooks]() -> std::optional<MetricsController::WebhookDepth> {
            if (!webhooks->store().isOpen())
                return std::nullopt;
            const WebhookStore::Depth depth = webhooks->store().depth();
            return MetricsController::WebhookDepth{depth.pending, depth.failed};
        };
    MetricsController::install(router, std::move(sources));
}
