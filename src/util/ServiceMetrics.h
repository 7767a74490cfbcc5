#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>

// What a send carries: a text alone, or a file (with or without a caption).
enum class SendKind : std::uint8_t { Text, File };
inline constexpr int SendKindCount = 2;

// Why a send went nowhere: refused at the REST event (not logged in, bad parameters, a fault
// of the server) or by the engine (bad number, unreadable file, nothing to send, no page).
enum class SendRefusal : std::uint8_t { NotLoggedIn, BadParameters, ServerError, Engine };
inline constexpr int SendRefusalCount = 4;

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

    // Sends: the engine queued one (accepted), ran it in the page (delivered), found no page
    // when it came due (dropped), or it was refused before it was queued.
    void sendAccepted(SendKind kind) { bump(m_sendsAccepted, int(kind)); }
    void sendDelivered(SendKind kind) { bump(m_sendsDelivered, int(kind)); }
    void sendDropped(SendKind kind) { bump(m_sendsDropped, int(kind)); }
    void sendRefused(SendRefusal reason) { bump(m_sendsRefused, int(reason)); }
    std::uint64_t sendsAccepted(SendKind kind) const { return read(m_sendsAccepted, int(kind)); }
    std::uint64_t sendsDelivered(SendKind kind) const { return read(m_sendsDelivered, int(kind)); }
    std::uint64_t sendsDropped(SendKind kind) const { return read(m_sendsDropped, int(kind)); }
    std::uint64_t sendsRefused(SendRefusal reason) const
    {
        return read(m_sendsRefused, int(reason));
    }

    // Seconds since the process created the registry (at start-up).
    double uptimeSeconds() const;

private:
    template <std::size_t N> using Counters = std::array<std::atomic<std::uint64_t>, N>;

    ServiceMetrics();
    template <std::size_t N> static void bump(Counters<N> &counters, int at)
    {
        counters[std::size_t(at)].fetch_add(1, std::memory_order_relaxed);
    }
    template <std::size_t N> static std::uint64_t read(const Counters<N> &counters, int at)
    {
        return counters[std::size_t(at)].load(std::memory_order_relaxed);
    }

    const std::chrono::steady_clock::time_point m_start;
    std::atomic<std::uint64_t> m_browserStarts{0};
    std::atomic<std::uint64_t> m_browserEnds{0};
    std::atomic<std::uint64_t> m_browserUnexpectedEnds{0};
    Counters<SendKindCount> m_sendsAccepted{};
    Counters<SendKindCount> m_sendsDelivered{};
    Counters<SendKindCount> m_sendsDropped{};
    Counters<SendRefusalCount> m_sendsRefused{};
};
