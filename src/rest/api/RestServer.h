#pragma once

#include "rest/api/Router.h"
#include "rest/http/HttpServer.h"

#include <memory>

// The HTTP(S) host answering through the API's route table: routes are registered on router()
// (before or between starts).
class RestServer : public HttpServer
{
public:
    RestServer() : RestServer(std::make_shared<Router>()) {}
    explicit RestServer(std::shared_ptr<Router> router) : HttpServer(router), m_router(router) {}

    Router &router() { return *m_router; }

private:
    std::shared_ptr<Router> m_router;
};
