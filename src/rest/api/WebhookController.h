#pragma once

#include "rest/http/RestRequest.h"
#include "rest/http/RestResponse.h"

class Router;
class WebhookService;

// The webhook routes, all behind the token:
//   GET  /webhook/falhas?desde=&limite=     failed deliveries, oldest first, with a cursor
//   POST /webhook/reenviar (alvo, id)       puts failed deliveries back in the queue
//   GET  /webhook/mensagens?desde=&limite=  the message history, with a cursor
class WebhookController
{
public:
    static constexpr int kDefaultLimit = 100;
    static constexpr int kMaxLimit = 1000;

    explicit WebhookController(WebhookService &service) : m_service(service) {}

    // Registers the routes; the controller must outlive the router's use of them.
    void registerRoutes(Router &router);

    void falhas(const RestRequest &request, RestResponse &response);
    void reenviar(const RestRequest &request, RestResponse &response);
    void mensagens(const RestRequest &request, RestResponse &response);

private:
    WebhookService &m_service;
};
