#pragma once

#include <QObject>
#include <QString>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <queue>
#include <unordered_map>
#include <vector>

// Runs queued engine operations on the UI thread after a delay, without a thread per call:
// a gateway under load may hold tens of thousands of pending sends. Callable from any thread;
// the bodies run on the thread the scheduler lives on (the UI thread), in due-time order.
//
// A body may belong to a chain (the engine's chat identifier): the bodies of one chain run in
// the order posted, each its own delay after the previous one of the chain ran, so a delay
// paces a conversation instead of scrambling it. Only the head of a chain waits for its due
// time; the rest wait behind it, so chains never hold each other back.
class DelayedScheduler : public QObject
{
    Q_OBJECT

public:
    using Clock = std::chrono::steady_clock;

    explicit DelayedScheduler(QObject *parent = nullptr);
    ~DelayedScheduler() override;

    // Queues body to run once delay has passed: from now, or, in a chain, from when the
    // previous body of that chain ran (from now when none is pending). An empty chain is none.
    // Thread-safe.
    void post(std::chrono::milliseconds delay, std::function<void()> body,
              const QString &chain = {});
    // From inside a running body (UI thread): it reached nothing there is to pace (no page),
    // so the next body of its chain is due at once instead of its delay later.
    void releaseChain() { m_release = true; }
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
        QString chain;
        std::uint64_t generation; // of clear(): a chain cleared while its head ran ends there
        bool operator>(const Item &other) const
        {
            return due != other.due ? due > other.due : seq > other.seq;
        }
    };
    // A chained body behind its chain's head, its delay not begun.
    struct Waiting
    {
        std::chrono::milliseconds delay;
        std::function<void()> body;
    };

    void rearm();
    void runDue();
    // After a chain's head ran: its next body becomes the head, due its delay from now. Under
    // m_mutex.
    void advance(const QString &chain, bool atOnce);

    mutable std::mutex m_mutex;
    std::priority_queue<Item, std::vector<Item>, std::greater<>> m_items;
    // Every chain with a head in m_items, and the bodies waiting behind that head.
    std::unordered_map<QString, std::deque<Waiting>> m_chains;
    std::size_t m_waiting = 0;
    std::uint64_t m_seq = 0;
    std::uint64_t m_generation = 0;
    std::atomic<bool> m_rearmQueued{false};
    std::function<bool()> m_gate; // UI thread only
    bool m_release = false;       // UI thread only
    QTimer m_timer;
};
