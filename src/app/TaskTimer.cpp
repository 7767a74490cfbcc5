#include "app/TaskTimer.h"

#include <vector>

TaskTimer &TaskTimer::instance()
{
    static TaskTimer timer;
    return timer;
}

TaskTimer::~TaskTimer()
{
    {
        std::lock_guard lock(m_mutex);
        m_quit = true;
    }
    m_changed.notify_all();
    if (m_thread.joinable())
        m_thread.join();
}

void TaskTimer::schedule(Clock::time_point deadline, ManualResetEvent &stop, Fire fire)
{
    // Idempotent: the key replaces an earlier registration on the same event.
    stop.addListener(this, [this] { wake(); });
    {
        std::lock_guard lock(m_mutex);
        m_entries.emplace(deadline, Entry{&stop, std::move(fire)});
        // A stop event that is already set ends the entry at once.
        m_scanStopped = m_scanStopped || stop.isSet();
        m_woken = true;
        if (!m_thread.joinable())
            m_thread = std::thread([this] { loop(); });
    }
    m_changed.notify_all();
}

std::size_t TaskTimer::pending() const
{
    std::lock_guard lock(m_mutex);
    return m_entries.size();
}

void TaskTimer::wake()
{
    {
        std::lock_guard lock(m_mutex);
        m_woken = true;
        m_scanStopped = true;
    }
    m_changed.notify_all();
}

// Takes the entries to fire now: every entry whose stop event is set (looked for only after a
// stop event woke us, so a new entry costs no scan), then the due ones from the front.
std::vector<std::pair<TaskTimer::Fire, bool>> TaskTimer::takeReady()
{
    std::vector<std::pair<Fire, bool>> ready;
    if (m_scanStopped) {
        m_scanStopped = false;
        for (auto it = m_entries.begin(); it != m_entries.end();) {
            if (it->second.stop->isSet()) {
                ready.emplace_back(std::move(it->second.fire), true);
                it = m_entries.erase(it);
            } else {
                ++it;
            }
        }
    }
    const auto now = Clock::now();
    while (!m_entries.empty() && m_entries.begin()->first <= now) {
        auto it = m_entries.begin();
        ready.emplace_back(std::move(it->second.fire), it->second.stop->isSet());
        m_entries.erase(it);
    }
    return ready;
}

void TaskTimer::loop()
{
    std::unique_lock lock(m_mutex);
    while (!m_quit) {
        auto ready = takeReady();
        if (!ready.empty()) {
            lock.unlock();
            for (auto &[fire, stopped] : ready) {
                try {
                    fire(stopped);
                } catch (...) {
                    // the work reports its own failures; the waiter must go on for the others
                }
            }
            lock.lock();
            continue;
        }
        m_woken = false;
        const auto wakeUp = [this] { return m_woken || m_quit; };
        if (m_entries.empty())
            m_changed.wait(lock, wakeUp);
        else
            m_changed.wait_until(lock, m_entries.begin()->first, wakeUp);
    }
}
