#pragma once

#include "browser/console/TStatusType.h"
#include "model/PageScriptReport.h"
#include "rest/api/EngineCondition.h"

#include <functional>
#include <optional>
#include <string>

class RestRequest;
class Router;
struct RestResponse;

// GET /health, open to anyone (process supervisors, load balancers): whether the service is up,
// the WhatsApp state in words, the seconds since start, whether a browser runs and what the page
// script's last self-check found. Nothing in
// it is secret. 503 while the engine is in an error state, with the reason in "reason": the
// login timed out, it should have a browser and none runs, the login page could not load, or
// the session ended and nothing will start a new login.
class HealthController
{
public:
    using StatusSource = std::function<TStatusType()>;
    // The page script's last self-check (member "pageScript", absent before the first).
    using PageScriptSource = std::function<std::optional<PageScriptReport>()>;
    // Read on the request's thread: it must read atomics or copies under a lock only.
    using ConditionSource = std::function<EngineCondition()>;

    explicit HealthController(StatusSource engineStatus, PageScriptSource pageScript = {},
                              ConditionSource condition = {});

    // Registers GET /health on router; the controller must outlive it.
    static void install(Router &router, StatusSource engineStatus, PageScriptSource pageScript = {},
                        ConditionSource condition = {});

    void health(const RestRequest &request, RestResponse &response) const;

    // Why the engine in status, with this many browsers running, is in an error state; empty
    // when it is not.
    static std::string problem(TStatusType status, unsigned long long browsersRunning,
                               const EngineCondition &condition = {});

private:
    StatusSource m_engineStatus;
    PageScriptSource m_pageScript;
    ConditionSource m_condition;
};
