/*
 * Adapts the dashboard's login interface to two shared objects: TokenCredentials judges user name
 * and password, FailedLoginLimiter counts failures by address, and no login state is kept here.
 */
#include "rest/auth/TokenDashboardLogin.h"

#include "rest/auth/FailedLoginLimiter.h"
#include "rest/auth/TokenCredentials.h"

#include <stdexcept>

TokenDashboardLogin::TokenDashboardLogin(std::shared_ptr<const TokenCredentials> credentials,
                                         FailedLoginLimiter &limiter)
    : m_credentials(std::move(credentials)), m_limiter(limiter)
{
    // The member is tested because the move has emptied the parameter; the other methods
    // dereference it without a check, so a null pointer must stop here.
    if (!m_credentials)
        throw std::invalid_argument("TokenDashboardLogin needs the token login's credentials");
}

bool TokenDashboardLogin::passwordIsDefault() const
{
    return m_credentials->settings().usesDefaultPassword();
}

bool TokenDashboardLogin::credentialsValid(const std::string &user,
                                           const std::string &password) const
{
    return m_credentials->matches(QString::fromStdString(user), QString::fromStdString(password));
}

bool TokenDashboardLogin::blocked(const std::string &address)
{
    return m_limiter.blocked(address);
}

void TokenDashboardLogin::loginFailed(const std::string &address)
{
    m_limiter.recordFailure(address);
}
