#pragma once

#include "rest/api/DashboardEngine.h"
#include "rest/api/PagesController.h"
#include "rest/api/Router.h"

#include <memory>

// Our extension of the dashboard: the login page's "link with phone number" asks here for a
// pairing code (POST "numero"). No token: it admits requests as the pages that start a login
// do (their own origin only, DashboardAccess, never readable by or framed in another origin).
// The answer is the one of the event wpairingcode (JSON envelopes), so the page shows the same
// texts.
class PairingCodePage
{
public:
    static constexpr const char *kPath = "/whatsapp_pairingcode";

    static void install(Router &router, std::shared_ptr<const PagesController> pages,
                        std::shared_ptr<DashboardEngine> engine);
};
