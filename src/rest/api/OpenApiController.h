#pragma once

#include "rest/http/RestRequest.h"
#include "rest/http/RestResponse.h"

#include <string>

class Router;

// The REST API described for its clients, open to anyone like /health:
//   GET /openapi.json  the OpenAPI 3.1 document, built into the program so it always matches
//                      the routes this program installs
//   GET /docs          the browsable reference page ("www/docs/index.html"), whose scripts come
//                      from "www" and which reads /openapi.json from this server
class OpenApiController
{
public:
    static constexpr const char *kDocsPage = "www/docs/index.html";
    // What the reference page may load: its own scripts and styles from this server, inline
    // styles (the viewer sets them), pictures as data URIs, and requests to this server only.
    static constexpr const char *kDocsPolicy =
        "default-src 'none'; script-src 'self'; style-src 'self' 'unsafe-inline'; "
        "img-src 'self' data:; font-src 'self' data:; connect-src 'self'; base-uri 'none'; "
        "form-action 'none'; frame-ancestors 'none'";

    static void install(Router &router);

    // The document's JSON text.
    static const std::string &document();

    static void openapi(const RestRequest &request, RestResponse &response);
    static void docs(const RestRequest &request, RestResponse &response);
};
