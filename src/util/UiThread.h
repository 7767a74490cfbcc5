#pragma once

#include <functional>

// Hand-over to the application's UI thread (the Qt main thread).
class UiThread
{
public:
    static bool isCurrent();

    // Runs fn on the UI thread and waits for it. An exception thrown there is caught and thrown
    // again on the waiting thread. Called on the UI thread itself, fn simply runs.
    static void run(const std::function<void()> &fn);

    // Queues fn on the UI thread and returns at once. Whatever fn throws is logged, never
    // allowed to escape into the event loop.
    static void post(std::function<void()> fn);

    // Runs fn and logs any exception instead of letting it escape: for every slot, timer and
    // event handler, since an exception escaping the Qt event loop ends the process.
    static void guarded(const char *where, const std::function<void()> &fn) noexcept;
};
