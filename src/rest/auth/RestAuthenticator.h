#pragma once

#include "rest/http/RestRequest.h"
#include "rest/http/RestResponse.h"

#include <optional>

// The check a guarded route runs before its handler (the token login implements it).
class RestAuthenticator
{
public:
    virtual ~RestAuthenticator() = default;
    // Empty to let the request through; otherwise the reply that refuses it. May also throw
    // ApiError, which the router answers like a handler's.
    virtual std::optional<RestResponse> check(const RestRequest &request) = 0;
};
