#pragma once

#include <QString>

// The staged program the process tests start.
inline const QString kProgram = QStringLiteral(RZ_APP_DIR "/revivari-zirizavu");
// How long a test waits for anything that needs Chromium: a loaded 2-core machine starts it
// slowly.
inline constexpr int kLongWait = 120000;
// A dead or frozen browser is noticed by the page watchdog at worst after its interval, its
// deadline and a tick (about 4.5 s, some 3.4 s measured); a machine loaded three times over
// added 1 s to that. Never noticed would be kLongWait.
inline constexpr int kNoticedWithinMs = 8000;
