#pragma once

#include "rest/api/DashboardEngine.h"
#include "rest/api/PageComposer.h"
#include "rest/api/Router.h"
#include "rest/auth/DashboardAccess.h"

#include <QString>
#include <memory>
#include <vector>

// The web dashboard: the templated pages "main" (also "/") and "autenticar", filled from the
// templates in the application folder, and the generated fragments "whatsapp_qrcode" and
// "whatsapp_logof". Any HTTP method reaches them; no token is needed, DashboardAccess decides
// who may open them. The pages that start a login, show the QR code or log out answer only
// requests of their own origin (RequestOrigin); no page is readable by another origin (no CORS
// headers) or shown in its frames. OPTIONS is answered without rendering. A missing base page or
// body ends the request with the uncatalogued error.
class PagesController
{
public:
    PagesController(std::shared_ptr<DashboardEngine> engine,
                    std::shared_ptr<DashboardAccess> access);

    // Registers the four pages on router; the controller lives as long as the routes.
    static void install(Router &router, std::shared_ptr<PagesController> controller);

    QString main();
    QString autenticar();
    QString whatsapp_qrcode();
    QString whatsapp_logof();

    // The logout entry of the home page's menu.
    static QString menuWhatsLogof();

    // Sets the headers every page reply carries; false with the refusal in response when the
    // request may not have the page (another origin, or a client DashboardAccess refuses).
    // Also the admission of our dashboard routes (PairingCodePage).
    bool admit(const RestRequest &request, bool sameOriginOnly, RestResponse &response) const;

private:
    // The base page loaded before every page (except OPTIONS); throws when it is missing.
    static QString masterPage();
    static QString scriptBlock(const QString &file);
    static QString requiredFile(const QString &file);
    static QString fileOrDefault(const QString &file, const QString &objectName);
    std::vector<PageComposer::Item> mainItems(TStatusType status) const;
    static std::vector<PageComposer::Item> autenticarItems();

    std::shared_ptr<DashboardEngine> m_engine;
    std::shared_ptr<DashboardAccess> m_access;
};
