#include "rest/api/PairingCodePage.h"

#include "rest/api/MethodCheck.h"
#include "rest/api/PairingCodeAnswer.h"

#include <stdexcept>

void PairingCodePage::install(Router &router, std::shared_ptr<const PagesController> pages,
                              std::shared_ptr<DashboardEngine> engine)
{
    if (!pages || !engine)
        throw std::invalid_argument("PairingCodePage needs the pages and an engine");
    RouteOptions options;
    options.preflight = std::make_shared<const RestHandler>(
        [pages](const RestRequest &request, RestResponse &response) {
            pages->admit(request, true, response);
        });
    router.addRoute(
        kPath,
        [pages, engine](const RestRequest &request, RestResponse &response) {
            // It starts a login: only the dashboard's own pages may ask.
            if (!pages->admit(request, true, response))
                return;
            response.statusCode = 200;
            // POST only: a link or a prefetch must not start a login.
            if (!acceptsOnly(request, TRequestType::rtPost))
                return;
            PairingCodeAnswer::answer(request, response,
                                      {.status = [&engine] { return engine->Status(); },
                                       .request =
                                           [&engine](const QString &digits) {
                                               return engine->SolicitarCodigoPareamento(digits);
                                           }});
        },
        options);
}
