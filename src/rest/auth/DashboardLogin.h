#pragma once

#include <string>

// What the dashboard's remote access needs of the token login: its user name and password,
// and the failed-login limit per client address that the token request counts against too.
// Every method may be called from any thread.
class DashboardLogin
{
public:
    virtual ~DashboardLogin() = default;

    // The token login's password is still the one every installation ships with.
    virtual bool passwordIsDefault() const = 0;
    virtual bool credentialsValid(const std::string &user, const std::string &password) const = 0;

    // The address has failed too often lately: refuse it without looking at its credentials.
    virtual bool blocked(const std::string &address) = 0;
    virtual void loginFailed(const std::string &address) = 0;
    virtual void loginSucceeded(const std::string &address) = 0;
};
