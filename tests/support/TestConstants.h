#pragma once

#include <QString>

// The staged program the process tests start.
inline const QString kProgram = QStringLiteral(RZ_APP_DIR "/revivari-zirizavu");
// How long a test waits for anything that needs Chromium: a loaded 2-core machine starts it
// slowly.
inline constexpr int kLongWait = 120000;
