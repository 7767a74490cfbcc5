#pragma once

#include "browser/console/TStatusType.h"

#include <functional>

class RestRequest;
class Router;
struct RestResponse;

// GET /health, open to anyone (process supervisors, load balancers): whether the service is up,
// the WhatsApp state in words, the seconds since start and whether a browser runs. Nothing in
// it is secret. 503 while the engine is in an error state: the login timed out, or it should
// have a browser and none runs.
class HealthController
{
public:
    using StatusSource = std::function<TStatusType()>;

    explicit HealthController(StatusSource engineStatus);

    // Registers GET /health on router; the controller must outlive it.
    static void install(Router &router, StatusSource engineStatus);

    void health(const RestRequest &request, RestResponse &response) const;

    // Whether the engine in status, with this many browsers running, is in an error state.
    static bool inError(TStatusType status, unsigned long long browsersRunning);

private:
    StatusSource m_engineStatus;
};
