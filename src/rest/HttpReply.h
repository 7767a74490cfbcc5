#pragma once

#include "rest/RestResponse.h"

#include <boost/beast/http/message_generator.hpp>

// Turns a RestResponse into the HTTP message sent on the wire. This is the one place that adds
// the CORS headers, so every reply (handlers, static files, refusals of the connection) has them.
class HttpReply
{
public:
    static constexpr const char *kAllowOrigin = "*";
    static constexpr const char *kAllowHeaders =
        "Content-Type, Origin, Accept, Authorization, X-CUSTOM-HEADER";

    // Opens a static file here (a worker thread, not the I/O thread); a file that vanished
    // meanwhile answers 404.
    static boost::beast::http::message_generator build(RestResponse &&response, unsigned version,
                                                       bool keepAlive);
};
