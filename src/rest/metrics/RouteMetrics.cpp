#include "rest/metrics/RouteMetrics.h"

namespace {

// The bucket bounds in whole nanoseconds, so a reply is placed with integer compares.
constexpr std::array<std::int64_t, RouteMetrics::kBuckets.size()> boundsInNanoseconds()
{
    std::array<std::int64_t, RouteMetrics::kBuckets.size()> bounds{};
    for (std::size_t i = 0; i < bounds.size(); ++i)
        bounds[i] = static_cast<std::int64_t>(RouteMetrics::kBuckets[i] * 1e9 + 0.5);
    return bounds;
}

constexpr auto kBounds = boundsInNanoseconds();

} // namespace

void RouteMetrics::record(int status, std::chrono::nanoseconds elapsed) noexcept
{
    if (status < kFirstStatus || status > kLastStatus)
        status = 500;
    m_replies[std::size_t(status - kFirstStatus)].fetch_add(1, std::memory_order_relaxed);
    const std::int64_t nanoseconds = elapsed.count() < 0 ? 0 : elapsed.count();
    std::size_t bucket = 0;
    while (bucket < kBounds.size() && nanoseconds > kBounds[bucket])
        ++bucket;
    m_sumNanoseconds.fetch_add(std::uint64_t(nanoseconds), std::memory_order_relaxed);
    m_buckets[bucket].fetch_add(1, std::memory_order_relaxed);
}

std::uint64_t RouteMetrics::replies(int status) const noexcept
{
    if (status < kFirstStatus || status > kLastStatus)
        return 0;
    return m_replies[std::size_t(status - kFirstStatus)].load(std::memory_order_relaxed);
}

RouteMetrics::Histogram RouteMetrics::histogram() const noexcept
{
    Histogram out;
    std::uint64_t total = 0;
    for (std::size_t b = 0; b < m_buckets.size(); ++b)
        out.cumulative[b] = total += m_buckets[b].load(std::memory_order_relaxed);
    out.sumSeconds = double(m_sumNanoseconds.load(std::memory_order_relaxed)) / 1e9;
    return out;
}
