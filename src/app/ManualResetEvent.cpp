/*
 * One mutex guards both the flag and the listener list; setting wakes blocked waiters first and
 * then runs the callbacks.
 */
#include "app/ManualResetEvent.h"

void ManualResetEvent::set()
{
    std::vector<std::pair<const void *, std::function<void()>>> listeners;
    {
        std::lock_guard lock(m_mutex);
        m_set = true;
        // Copied so the calls happen after the lock is released; a listener can then call isSet or
        // reset without deadlocking.
        listeners = m_listeners;
    }
    m_changed.notify_all();
    for (const auto &listener : listeners)
        listener.second();
}

void ManualResetEvent::reset()
{
    std::lock_guard lock(m_mutex);
    m_set = false;
}

bool ManualResetEvent::isSet() const
{
    std::lock_guard lock(m_mutex);
    return m_set;
}

bool ManualResetEvent::wait(std::chrono::milliseconds timeout) const
{
    std::unique_lock lock(m_mutex);
    // An event already set returns true at once, and a spurious wakeup keeps waiting.
    return m_changed.wait_for(lock, timeout, [this] { return m_set; });
}

void ManualResetEvent::addListener(const void *key, std::function<void()> listener)
{
    std::lock_guard lock(m_mutex);
    for (auto &existing : m_listeners) {
        if (existing.first == key) {
            existing.second = std::move(listener);
            return;
        }
    }
    m_listeners.emplace_back(key, std::move(listener));
}
