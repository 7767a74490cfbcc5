#pragma once

#include "rest/auth/DashboardLogin.h"
#include "rest/http/RestRequest.h"
#include "rest/http/RestResponse.h"

#include <memory>
#include <optional>

// Who may open the dashboard pages. They show the QR code that links a phone to the account
// and log the account out, so by default only a browser on the server's own machine (a client
// on the loopback address that names this server in its Host header, see LocalTrust) gets them.
// "Configuracao Server" / "Painel Remoto" = 1 opens them to other addresses over HTTPS only, with
// HTTP Basic authentication against the token login's user name and password, refused while that
// password is still the shipped default.
class DashboardAccess
{
public:
    static constexpr const char *kSection = "Configuracao Server";
    static constexpr const char *kRemoteKey = "Painel Remoto";
    static constexpr const char *kRealm = "Basic realm=\"Painel\", charset=\"UTF-8\"";

    // Without a login, remote clients are always refused.
    explicit DashboardAccess(std::shared_ptr<DashboardLogin> login = nullptr);

    // Empty to let the request through; otherwise the refusal (error envelope).
    std::optional<RestResponse> check(const RestRequest &request) const;

    // Read on every remote request, so a change applies at once.
    static bool remoteEnabled();

private:
    std::optional<RestResponse> checkBasic(const RestRequest &request) const;

    std::shared_ptr<DashboardLogin> m_login;
};
