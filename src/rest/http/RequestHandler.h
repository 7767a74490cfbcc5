#pragma once

#include "rest/http/HttpTypes.h"
#include "rest/http/RestRequest.h"
#include "rest/http/RestResponse.h"

#include <filesystem>
#include <functional>
#include <optional>

class RequestMetrics;

// What the host hands a request it has read to: the API's route table implements it. The host
// knows nothing of routes, tokens or controllers.
class RequestHandler
{
public:
    virtual ~RequestHandler() = default;

    // A request as a connection reads it, split at the first point that may wait: what never
    // waits gives reply at once; the rest is left in deferred, to run on a thread that may wait.
    // The handler must outlive deferred. Never throws.
    struct Prepared
    {
        std::optional<RestResponse> reply;
        std::function<RestResponse()> deferred;
    };
    virtual Prepared prepare(SpooledHttpRequest &&request, ClientInfo client) const noexcept = 0;

    // Where the host counts the requests it refuses itself (limits, malformed heads).
    virtual RequestMetrics &requestMetrics() = 0;

    // Folder of the static files the host serves beneath the routes; empty serves none.
    virtual void setStaticRoot(const std::filesystem::path &root) = 0;
};
