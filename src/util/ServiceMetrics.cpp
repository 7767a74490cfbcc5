/*
 * Counts browser starts and ends in separate atomics and derives the number running and the uptime
 * from them on request.
 */
#include "util/ServiceMetrics.h"

ServiceMetrics &ServiceMetrics::instance()
{
    static ServiceMetrics metrics;
    return metrics;
}

ServiceMetrics::ServiceMetrics() : m_start(std::chrono::steady_clock::now())
{
}

void ServiceMetrics::browserEnded(bool expected)
{
    if (!expected)
        m_browserUnexpectedEnds.fetch_add(1, std::memory_order_relaxed);
    // Last: a reader that sees the end also sees whether it was expected.
    m_browserEnds.fetch_add(1, std::memory_order_release);
}

std::uint64_t ServiceMetrics::browsersRunning() const
{
    const std::uint64_t ends = m_browserEnds.load(std::memory_order_acquire);
    // Starts are read after ends, so a browser that starts and ends between the loads cannot make
    // ends the larger; the clamp keeps the unsigned difference from wrapping.
    const std::uint64_t starts = m_browserStarts.load(std::memory_order_acquire);
    return starts > ends ? starts - ends : 0;
}

double ServiceMetrics::uptimeSeconds() const
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - m_start).count();
}
