#pragma once

#include "app/ManualResetEvent.h"

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <map>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

// One shared waiter for every delayed piece of work: a single thread sleeps until the earliest
// deadline or until a stop event is set, so a pending delay costs a map entry, not a thread.
// Fired work runs on that thread and must be short (deleting a file).
class TaskTimer
{
public:
    using Clock = std::chrono::steady_clock;
    // stopped is true when the stop event was set before the deadline.
    using Fire = std::function<void(bool stopped)>;

    static TaskTimer &instance();

    // Calls fire(false) at the deadline, or fire(true) as soon as stop is set (at once when it
    // already is). stop must outlive the entry.
    void schedule(Clock::time_point deadline, ManualResetEvent &stop, Fire fire);

    std::size_t pending() const;

    ~TaskTimer();

private:
    struct Entry
    {
        ManualResetEvent *stop;
        Fire fire;
    };

    TaskTimer() = default;
    void loop();
    void wake();
    std::vector<std::pair<Fire, bool>> takeReady();

    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    std::multimap<Clock::time_point, Entry> m_entries;
    bool m_woken = false;
    bool m_scanStopped = false;
    bool m_quit = false;
    std::thread m_thread; // started with the first entry
};
