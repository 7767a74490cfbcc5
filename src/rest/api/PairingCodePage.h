#pragma once

#include "rest/api/DashboardEngine.h"
#include "rest/api/Router.h"
#include "rest/auth/DashboardAccess.h"

#include <memory>

// Our extension of the dashboard: the login page's "link with phone number" asks here for a
// pairing code (POST "numero"), under the same access rule as the pages (no token). The answer
// is the one of the event wpairingcode (JSON envelopes), so the page shows the same texts.
class PairingCodePage
{
public:
    static constexpr const char *kPath = "/whatsapp_pairingcode";

    static void install(Router &router, std::shared_ptr<DashboardEngine> engine,
                        std::shared_ptr<DashboardAccess> access);
};
