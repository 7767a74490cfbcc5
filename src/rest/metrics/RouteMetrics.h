#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>

// The request counters of one route: replies by status and a latency histogram. Recording is
// a few relaxed atomic increments, from any thread, with no lock.
class RouteMetrics
{
public:
    // Upper bounds of the latency buckets, in seconds; one more bucket holds what lies above.
    static constexpr std::array<double, 14> kBuckets = {
        0.0005, 0.001, 0.0025, 0.005, 0.01, 0.025, 0.05, 0.1, 0.25, 0.5, 1, 2.5, 5, 10};
    static constexpr int kFirstStatus = 100;
    static constexpr int kLastStatus = 599;

    // One reply. A status outside 100..599 counts as 500: it can only be a fault of ours.
    void record(int status, std::chrono::nanoseconds elapsed) noexcept;

    // The histogram read once: cumulative[i] requests took at most kBuckets[i] seconds, the
    // last entry counts them all (so the "+Inf" bucket and the count always agree).
    struct Histogram
    {
        std::array<std::uint64_t, kBuckets.size() + 1> cumulative{};
        double sumSeconds = 0;
        std::uint64_t count() const { return cumulative.back(); }
    };

    std::uint64_t replies(int status) const noexcept;
    Histogram histogram() const noexcept;

private:
    static constexpr std::size_t kStatuses = kLastStatus - kFirstStatus + 1;

    std::array<std::atomic<std::uint64_t>, kStatuses> m_replies{};
    std::array<std::atomic<std::uint64_t>, kBuckets.size() + 1> m_buckets{}; // not cumulative
    std::atomic<std::uint64_t> m_sumNanoseconds{0};
};
