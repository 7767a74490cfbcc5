#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

// An event that stays signalled once set, until reset: every waiter, present and future, passes.
class ManualResetEvent
{
public:
    void set();
    void reset();
    bool isSet() const;
    // True when the event was (or became) set within the timeout.
    bool wait(std::chrono::milliseconds timeout) const;

private:
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_changed;
    bool m_set = false;
};
