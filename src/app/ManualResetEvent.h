#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <vector>

// An event that stays signalled once set, until reset: every waiter, present and future, passes.
class ManualResetEvent
{
public:
    void set();
    void reset();
    bool isSet() const;
    // True when the event was (or became) set within the timeout.
    bool wait(std::chrono::milliseconds timeout) const;

    // Calls listener (outside the event's lock, on the setting thread) each time the event is
    // set, for whoever waits on several things at once. A second call with the same key
    // replaces the first listener.
    void addListener(const void *key, std::function<void()> listener);

private:
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_changed;
    bool m_set = false;
    std::vector<std::pair<const void *, std::function<void()>>> m_listeners;
};
