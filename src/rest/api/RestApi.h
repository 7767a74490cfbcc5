#pragma once

#include "rest/api/AttachmentStore.h"
#include "rest/auth/TokenService.h"

#include <memory>

class ContactsController;
class FailedLoginLimiter;
class LoginController;
class MessagesController;
class Router;
class TokenController;
class TokenCredentials;
class WhatsappLink;
struct TokenLoginSettings;

// The REST API of the gateway: the token login and its check in front of the JSON events, and
// one controller per area, installed on a router.
class RestApi
{
public:
    RestApi(std::shared_ptr<WhatsappLink> link, const TokenLoginSettings &settings,
            FailedLoginLimiter &limiter, AttachmentStore attachments,
            TokenService::Clock clock = {});
    ~RestApi();

    // Registers the routes and the token check. The router keeps what it needs alive.
    void install(Router &router) const;

    std::shared_ptr<const TokenCredentials> credentials() const { return m_credentials; }
    std::shared_ptr<const TokenService> tokens() const { return m_tokens; }

private:
    std::shared_ptr<const TokenCredentials> m_credentials;
    std::shared_ptr<const TokenService> m_tokens;
    std::shared_ptr<TokenController> m_token;
    std::shared_ptr<LoginController> m_login;
    std::shared_ptr<MessagesController> m_messages;
    std::shared_ptr<ContactsController> m_contacts;
};
