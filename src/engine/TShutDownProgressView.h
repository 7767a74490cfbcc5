#pragma once

#include "browser/console/ViewFactory.h"

#include <QString>
#include <functional>

// The small window the engine shows while ShutDown waits for the console: a caption, an
// activity indicator and a text. The desktop face installs a factory; headless there is none.
class TShutDownProgressView
{
public:
    virtual ~TShutDownProgressView() = default;

    // Shows the window; it refuses to close while mayClose() answers false.
    virtual void show(const QString &caption, const QString &text,
                      std::function<bool()> mayClose) = 0;
    virtual void close() = 0;

    using Factory = ViewFactory<TShutDownProgressView>;
};
