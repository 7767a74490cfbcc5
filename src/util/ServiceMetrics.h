#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>

// Process-wide counters of the running service, read by the health and metrics routes.
// Every counter is a lock-free atomic, incremented where the thing happens, from any thread.
class ServiceMetrics
{
public:
    static ServiceMetrics &instance();

    // The browser: each start, each end, and the ends nobody asked for (a crash, a kill).
    void browserStarted() { m_browserStarts.fetch_add(1, std::memory_order_relaxed); }
    void browserEnded(bool expected);
    std::uint64_t browserStarts() const { return m_browserStarts.load(std::memory_order_relaxed); }
    std::uint64_t browserEnds() const { return m_browserEnds.load(std::memory_order_relaxed); }
    std::uint64_t browserUnexpectedEnds() const
    {
        return m_browserUnexpectedEnds.load(std::memory_order_relaxed);
    }
    // Browsers started and not yet ended.
    std::uint64_t browsersRunning() const;

    // Seconds since the process created the registry (at start-up).
    double uptimeSeconds() const;

private:
    ServiceMetrics();

    const std::chrono::steady_clock::time_point m_start;
    std::atomic<std::uint64_t> m_browserStarts{0};
    std::atomic<std::uint64_t> m_browserEnds{0};
    std::atomic<std::uint64_t> m_browserUnexpectedEnds{0};
};
