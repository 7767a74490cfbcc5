#include "rest/api/RestApi.h"

#include "rest/api/ContactsController.h"
#include "rest/api/ControllerRoute.h"
#include "rest/api/LoginController.h"
#include "rest/api/MessagesController.h"
#include "rest/api/Router.h"
#include "rest/api/TokenController.h"
#include "rest/auth/FailedLoginLimiter.h"
#include "rest/auth/TokenAuthenticator.h"
#include "rest/auth/TokenCredentials.h"

RestApi::RestApi(std::shared_ptr<WhatsappLink> link, const TokenLoginSettings &settings,
                 FailedLoginLimiter &limiter, AttachmentStore attachments,
                 TokenService::Clock clock)
    : m_credentials(std::make_shared<TokenCredentials>(settings)),
      m_tokens(std::make_shared<TokenService>(m_credentials, std::move(clock))),
      m_token(std::make_shared<TokenController>(m_tokens, limiter)),
      m_login(std::make_shared<LoginController>(link)),
      m_messages(std::make_shared<MessagesController>(link, std::move(attachments))),
      m_contacts(std::make_shared<ContactsController>(link))
{
}

RestApi::~RestApi() = default;

void RestApi::install(Router &router) const
{
    // Checking a token never waits; events that hand work to the UI thread are blocking.
    const RouteOptions token{.needsToken = true, .ignoreCase = false, .blocking = false};
    const RouteOptions tokenWaits{.needsToken = true, .ignoreCase = false, .blocking = true};
    router.setAuthenticator(std::make_shared<TokenAuthenticator>(m_tokens));
    router.addRoute("/GetToken", controllerRoute(m_token, &TokenController::GetToken),
                    RouteOptions{.needsToken = false, .ignoreCase = true, .blocking = false});
    router.addRoute("/wqrcode", controllerRoute(m_login, &LoginController::wqrcode), token);
    router.addRoute("/wautentication", controllerRoute(m_login, &LoginController::wautentication),
                    tokenWaits);
    router.addRoute("/wlogout", controllerRoute(m_login, &LoginController::wlogout), tokenWaits);
    router.addRoute("/wpairingcode", controllerRoute(m_login, &LoginController::wpairingcode),
                    tokenWaits);
    // A text is only queued in the engine: answered where it was read. An upload is written to
    // disk: off the I/O threads.
    RouteOptions send = token;
    send.blockingFor = [](const RestRequest &request) {
        return request.param("arquivo") != nullptr;
    };
    router.addRoute("/send", controllerRoute(m_messages, &MessagesController::send), send);
    router.addRoute("/sendBase64", controllerRoute(m_messages, &MessagesController::sendBase64),
                    tokenWaits);
    RouteOptions prelista = tokenWaits;
    prelista.preflight =
        std::make_shared<const RestHandler>(&ContactsController::prelistacontatosPreflight);
    router.addRoute("/prelistacontatos",
                    controllerRoute(m_contacts, &ContactsController::prelistacontatos), prelista);
    router.addRoute("/listacontatos",
                    controllerRoute(m_contacts, &ContactsController::listacontatos), token);
    router.addRoute("/meunumero", controllerRoute(m_contacts, &ContactsController::meunumero),
                    tokenWaits);
}
