#pragma once

#include "support/TestFolder.h"

#include <QByteArray>
#include <QString>

// A stand-in for the browser executable: a shell script named "chromium" in folder/browser.
// Returns that folder (the value "FrameWork" takes). By default it answers --version like
// Debian's Chromium.
QString
installFakeBrowser(const TestFolder &folder,
                   const QByteArray &body = "echo 'Chromium 120.0.6099.224 built on Debian'",
                   bool executable = true);
