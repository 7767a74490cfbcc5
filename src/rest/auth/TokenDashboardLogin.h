#pragma once

#include "rest/auth/DashboardLogin.h"

#include <memory>

class FailedLoginLimiter;
class TokenCredentials;

// The dashboard's remote login is the token login's account: its user name and password, its
// default-password rule, and the failed-login limit it shares with the token request.
class TokenDashboardLogin : public DashboardLogin
{
public:
    TokenDashboardLogin(std::shared_ptr<const TokenCredentials> credentials,
                        FailedLoginLimiter &limiter);

    bool passwordIsDefault() const override;
    bool credentialsValid(const std::string &user, const std::string &password) const override;
    bool blocked(const std::string &address) override;
    void loginFailed(const std::string &address) override;
    // The limiter counts failures in a fixed window; a success does not reset it.
    void loginSucceeded(const std::string &address) override {}

private:
    std::shared_ptr<const TokenCredentials> m_credentials;
    FailedLoginLimiter &m_limiter;
};
