#pragma once

#include <QString>

// What /health needs beyond the engine status to tell a login that will go on from one that
// never will: a recovery under way, and why the page could not load (our extensions).
struct EngineCondition
{
    bool recovering = false; // a failed browser will be started again by itself
    QString pageLoadError;   // the login page's load error; empty while none
};
