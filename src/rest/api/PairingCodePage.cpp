#include "rest/api/PairingCodePage.h"

#include "rest/api/MethodCheck.h"
#include "rest/api/PairingCodeAnswer.h"

#include <stdexcept>

void PairingCodePage::install(Router &router, std::shared_ptr<DashboardEngine> engine,
                              std::shared_ptr<DashboardAccess> access)
{
    if (!engine || !access)
        throw std::invalid_argument("PairingCodePage needs an engine and an access rule");
    router.addRoute(kPath, [engine, access](const RestRequest &request, RestResponse &response) {
        if (auto refusal = access->check(request)) {
            response = std::move(*refusal);
            return;
        }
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
    });
}
