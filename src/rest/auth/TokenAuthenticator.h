#pragma once

#include "rest/auth/RestAuthenticator.h"

#include <memory>
#include <string_view>

class TokenService;

// The bearer-token check in front of every JSON event. The token comes from the
// "Authorization: Bearer" header or else the request parameter "token". OPTIONS requests pass
// unchecked (browsers send CORS preflights without credentials). Never waits: runs right where
// the request was read.
class TokenAuthenticator : public RestAuthenticator
{
public:
    explicit TokenAuthenticator(std::shared_ptr<const TokenService> tokens);

    std::optional<RestResponse> check(const RestRequest &request) override;

    // The token a request presents, empty when none.
    static std::string_view presentedToken(const RestRequest &request);
    // 401 with the body "HTTP/1.1 401 Unauthorized".
    static RestResponse unauthorized();

private:
    std::shared_ptr<const TokenService> m_tokens;
};
