#pragma once

#include "rest/http/RestRequest.h"
#include "rest/http/RestResponse.h"

#include <string>
#include <string_view>

// Whether a browser sent a request on behalf of a page of another origin. Such a page can
// make the browser of the person who runs the gateway load our pages (an <img>, a fetch, a
// form) with that person's standing, so what changes state or shows the QR code answers only
// requests from its own origin. Browsers tell the origin in Sec-Fetch-Site (Fetch Metadata)
// and in Origin or Referer; a client that sends none of them (curl, scripts) is no browser
// acting for a page and is let through.
class RequestOrigin
{
public:
    // Sec-Fetch-Site is "cross-site" or "same-site", or Origin or Referer names another
    // origin than the request's own (its scheme and its Host header).
    static bool foreign(const RestRequest &request);

    // "scheme://host[:port]" in lower case, without the scheme's default port; empty when
    // url does not start with an http or https origin ("null" included).
    static std::string originOf(std::string_view url);
    // The request's own origin: http or https as it arrived, and its Host header.
    static std::string ownOrigin(const RestRequest &request);

    // 403 with the error envelope.
    static RestResponse refusal();
};
