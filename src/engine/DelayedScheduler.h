#pragma once

#include <QObject>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <queue>
#include <vector>

// Runs queued engine operations on the UI thread after a delay, without a thread per call:
// a gateway under load may hold tens of thousands of pending sends. Callable from any thread;
// the bodies run on the thread the scheduler lives on (the UI thread), in due-time order.
class DelayedScheduler : public QObject
{
    Q_OBJECT

public:
    using Clock = std::chrono::steady_clock;

    explicit DelayedScheduler(QObject *parent = nullptr);
    ~DelayedScheduler() override;

    // Queues body to run once delay has passed. Thread-safe.
    void post(std::chrono::milliseconds delay, std::function<void()> body);
    // Consulted before each due body: while it answers false, due bodies wait (polled every
    // few milliseconds). The engine closes it while the page is behind with earlier work.
    void setGate(std::function<bool()> open);
    // Drops every pending body (shutdown).
    void clear();
    std::size_t pendingCount() const;

private:
    struct Item
    {
        Clock::time_point due;
        std::uint64_t seq;
        std::function<void()> body;
        bool operator>(const Item &other) const
        {
            return due != other.due ? due > other.due : seq > other.seq;
        }
    };

    void rearm();
    void runDue();

    mutable std::mutex m_mutex;
    std::priority_queue<Item, std::vector<Item>, std::greater<>> m_items;
    std::uint64_t m_seq = 0;
    std::atomic<bool> m_rearmQueued{false};
    std::function<bool()> m_gate; // UI thread only
    QTimer m_timer;
};
