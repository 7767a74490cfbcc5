#pragma once

#include "browser/console/TStatusType.h"
#include "model/PageScriptReport.h"

#include <functional>
#include <optional>

class RestRequest;
class Router;
struct RestResponse;

// GET /health, open to anyone (process supervisors, load balancers): whether the service is up,
// the WhatsApp state in words, the seconds since start, whether a browser runs and what the page
// script's last self-check found. Nothing in
// it is secret. 503 while the engine is in an error state: the login timed out, or it should
// have a browser and none runs.
class HealthController
{
public:
    using StatusSource = std::function<TStatusType()>;
    // The page script's last self-check (member "pageScript", absent before the first).
    using PageScriptSource = std::function<std::optional<PageScriptReport>()>;

    explicit HealthController(StatusSource engineStatus, PageScriptSource pageScript = {});

    // Registers GET /health on router; the controller must outlive it.
    static void install(Router &router, StatusSource engineStatus,
                        PageScriptSource pageScript = {});

    void health(const RestRequest &request, RestResponse &response) const;

    // Whether the engine in status, with this many browsers running, is in an error state.
    static bool inError(TStatusType status, unsigned long long browsersRunning);

private:
    StatusSource m_engineStatus;
    PageScriptSource m_pageScript;
};
