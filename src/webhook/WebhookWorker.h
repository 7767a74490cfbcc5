#pragma once

#include "webhook/WebhookStore.h"
#include "webhook/WebhookTarget.h"

#include <QString>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>

// Delivers the queue of one target on a thread of its own, so a target that is down or slow
// delays nobody else. Deliveries go strictly in queue order: while the oldest waits for its
// next attempt, the later ones wait behind it. Back-off is exponential with jitter; an event
// whose attempts have run longer than the maximum age, or that the target refuses (4xx other
// than 408/429, 3xx), is kept as failed and the queue moves on.
class WebhookSender;

class WebhookWorker
{
public:
    struct Timing
    {
        std::int64_t retryBaseMs = 1000;
        std::int64_t retryCapMs = 5 * 60 * 1000;
        std::int64_t maxAgeMs = 24LL * 3600 * 1000;
    };
    using Reporter = std::function<void(const QString &)>;

    WebhookWorker(WebhookStore &store, WebhookTarget target, Timing timing, Reporter report);
    ~WebhookWorker(); // stops and joins

    void wake();        // new events were queued
    void requestStop(); // ends a post under way at once; the destructor joins

    // The pause before attempt number `attempt` + 1 (attempt >= 1): base * 2^(attempt-1), at
    // most cap, of which a random half is taken away.
    static std::int64_t backoffMs(int attempt, const Timing &timing);

private:
    void run();
    // Delivers what is due; answers the time to look again (0: at once, -1: when woken).
    std::int64_t deliverDue(WebhookSender &sender);
    void reportHealth(bool healthy, const std::string &error);

    WebhookStore &m_store;
    WebhookTarget m_target;
    Timing m_timing;
    Reporter m_report;
    std::atomic<bool> m_stopping{false};
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_woken = true;
    bool m_healthy = true;
    std::thread m_thread;
};
