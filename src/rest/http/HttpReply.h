#pragma once

#include "rest/http/RestResponse.h"

#include <boost/beast/http/message_generator.hpp>

// Turns a RestResponse into the HTTP message sent on the wire. This is the one place that adds
// the CORS headers, so every reply (handlers, static files, refusals of the connection) has them
// unless it opts out (the dashboard pages).
class HttpReply
{
public:
    static constexpr const char *kAllowOrigin = "*";
    static constexpr const char *kAllowHeaders =
        "Content-Type, Origin, Accept, Authorization, X-CUSTOM-HEADER";

    // Streams a static file from the descriptor the router opened (or opens it by name); a file
    // that cannot be opened answers 404.
    static boost::beast::http::message_generator build(RestResponse &&response, unsigned version,
                                                       bool keepAlive);

    // The whole message of a small reply without a file, in out; false for any other reply
    // (build() takes those). Small replies come again and again (a send taken, a refusal): the
    // last ones are kept per thread as bytes, so they are not built anew each time.
    static bool serializeSmall(const RestResponse &response, unsigned version, bool keepAlive,
                               std::string &out);
    static constexpr std::size_t kSmallReplyBytes = 1024;
};
