#pragma once

#include "rest/http/RestRequest.h"
#include "rest/http/RestResponse.h"

#include <QString>
#include <memory>

class TokenService;
class FailedLoginLimiter;

// The token login, "GetToken": user name and password from the parameters "usuario"/"senha"
// or "username"/"password", or from Basic authorization; a token in {"token": ...} when they
// are right. While the password is the public default, only a request LocalTrust grants and
// no page of another origin gets a token (403). Never waits: may run where the request was read.
class TokenController
{
public:
    TokenController(std::shared_ptr<const TokenService> tokens, FailedLoginLimiter &limiter);

    void GetToken(const RestRequest &request, RestResponse &response) const;

    struct Login
    {
        QString usuario;
        QString senha;
    };
    // The user name and password a request carries, as the login reads them.
    static Login credentialsOf(const RestRequest &request);

private:
    std::shared_ptr<const TokenService> m_tokens;
    FailedLoginLimiter &m_limiter;
};
