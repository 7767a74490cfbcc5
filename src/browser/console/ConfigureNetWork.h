#pragma once

#include "browser/console/TNetworkSettings.h"

#include <functional>

// Puts confirmed network settings into effect in the running browser (the console relaunches
// Chromium with them and reloads the page). Throws on failure.
using TApplyNetworkSettings = std::function<void(const TNetworkSettings &)>;

// The proxy dialog: filled from the current settings, shown modally; what the user confirms
// becomes the current settings, is applied and saved to "Config NetWork". Answers false when
// the entry cannot be used (empty or bad port, unusable values: nothing changes) or applying or
// saving failed (the new values stay current); true otherwise, cancel included. Without a
// dialog (headless mode) answers true and changes nothing. UI thread only.
bool ConfigureNetWork(const TApplyNetworkSettings &apply);
