/*
 * Keeps one fixed time window per address in a map guarded by a mutex. recordFailure opens or
 * restarts the window and counts in it, while blocked reads the count and drops a window that has
 * run out.
 */
#include "rest/auth/FailedLoginLimiter.h"

FailedLoginLimiter &FailedLoginLimiter::shared()
{
    static FailedLoginLimiter limiter;
    return limiter;
}

bool FailedLoginLimiter::blocked(const std::string &address, Clock::time_point now)
{
    if (address.empty())
        return false;
    std::lock_guard lock(m_mutex);
    const auto it = m_windows.find(address);
    if (it == m_windows.end())
        return false;
    if (now - it->second.start >= kWindow) {
        m_windows.erase(it);
        return false;
    }
    // With 19 failures counted the address may still try; the 20th locks it.
    return it->second.failures >= kMaxFailures;
}

void FailedLoginLimiter::recordFailure(const std::string &address, Clock::time_point now)
{
    if (address.empty())
        return;
    std::lock_guard lock(m_mutex);
    auto it = m_windows.find(address);
    if (it == m_windows.end()) {
        // Only a new address can grow the table, so the size is tested just before an insertion.
        if (m_windows.size() >= kMaxAddresses)
            prune(now);
        it = m_windows.emplace(address, Window{now, 0}).first;
    } else if (now - it->second.start >= kWindow) {
        it->second = Window{now, 0};
    }
    ++it->second.failures;
}

void FailedLoginLimiter::clear()
{
    std::lock_guard lock(m_mutex);
    m_windows.clear();
}

// The caller must already hold m_mutex; locking it again here would deadlock.
void FailedLoginLimiter::prune(Clock::time_point now)
{
    std::erase_if(m_windows,
                  [&](const auto &entry) { return now - entry.second.start >= kWindow; });
    if (m_windows.size() >= kMaxAddresses)
        m_windows.clear();
}
