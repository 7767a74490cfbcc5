#pragma once

#include <QtGlobal>

#include <functional>

// Polls done() every 50 ms until it holds; false when ms passed first. For tests that watch
// other processes (their ports, their files, /proc).
bool waitFor(const std::function<bool()> &done, int ms);

// Ends a gateway that is not our child (its restart script started it) the way a service
// manager would: SIGTERM, up to 30 s for its orderly exit, then SIGKILL; whatever is left of
// its browsers is killed. Nothing for pid <= 0 or a process already gone.
void endForeignProcess(qint64 pid);
