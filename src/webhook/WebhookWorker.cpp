/*
 * Runs a loop on its own thread that takes batches from the store, posts them in order and writes
 * each outcome back. deliverDue returns how long to wait, and run sleeps on the condition variable
 * for that time or until wake or requestStop. m_mutex guards m_woken and the sleep, while the
 * store does its own locking and must outlive the worker.
 */
#include "webhook/WebhookWorker.h"

#include "webhook/WebhookSender.h"

#include <random>

namespace {
constexpr int kBatch = 64;
constexpr std::int64_t kRetryAfterDatabaseErrorMs = 1000;
} // namespace

WebhookWorker::WebhookWorker(WebhookStore &store, WebhookTarget target, Timing timing,
                             Reporter report)
    : m_store(store), m_target(std::move(target)), m_timing(timing), m_report(std::move(report))
{
    // Started in the body, once the members that run() uses are initialised. The reporter is
    // called on this thread.
    m_thread = std::thread([this] { run(); });
}

WebhookWorker::~WebhookWorker()
{
    requestStop();
    if (m_thread.joinable())
        m_thread.join();
}

void WebhookWorker::wake()
{
    {
        // Setting the flag under the lock keeps the notification from falling between the
        // sleeper's check and its sleep; requestStop locks for the same reason although m_stopping
        // is atomic.
        std::lock_guard lock(m_mutex);
        m_woken = true;
    }
    m_wake.notify_one();
}

void WebhookWorker::requestStop()
{
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_one();
}

std::int64_t WebhookWorker::backoffMs(int attempt, const Timing &timing)
{
    std::int64_t delay = timing.retryBaseMs;
    // Stopping at the cap also keeps the doubling from overflowing. With the default timing,
    // attempt 3 gives 4000 ms and a result of 2000 to 4000; attempt 10 stops at 512000, is cut to
    // 300000 and gives 150000 to 300000.
    for (int i = 1; i < attempt && delay < timing.retryCapMs; ++i)
        delay *= 2;
    delay = std::min(delay, timing.retryCapMs);
    thread_local std::mt19937_64 random{std::random_device{}()};
    return delay - std::uniform_int_distribution<std::int64_t>(0, delay / 2)(random);
}

void WebhookWorker::run()
{
    WebhookSender sender(m_target, m_stopping);
    while (!m_stopping) {
        {
            std::lock_guard lock(m_mutex);
            // Cleared before the queue is read: a wake during deliverDue then stays set and ends
            // the next wait at once. Cleared afterwards, it would be lost.
            m_woken = false;
        }
        std::int64_t again;
        try {
            again = deliverDue(sender);
        } catch (const std::exception &error) {
            m_report(QString("Webhook [%1]: erro no banco de webhooks: %2")
                         .arg(m_target.section, QString::fromUtf8(error.what())));
            again = kRetryAfterDatabaseErrorMs;
        }
        if (again == 0)
            continue;
        std::unique_lock lock(m_mutex);
        const auto woken = [this] { return m_woken || m_stopping.load(); };
        if (again < 0)
            m_wake.wait(lock, woken);
        else
            m_wake.wait_for(lock, std::chrono::milliseconds(again), woken);
    }
}

std::int64_t WebhookWorker::deliverDue(WebhookSender &sender)
{
    const std::vector<WebhookStore::Delivery> batch = m_store.pending(m_target.section, kBatch);
    // Successes are written once per batch: a crash in between only means a few events are
    // delivered twice, which at-least-once allows.
    std::vector<std::int64_t> done;
    const auto flush = [&] {
        m_store.delivered(m_target.section, done);
        done.clear();
    };
    for (const WebhookStore::Delivery &d : batch) {
        const std::int64_t now = webhookNowMs();
        // Further away than any back-off: the clock was set back, so the attempt is due now.
        if (d.proximaMs > now && d.proximaMs - now <= m_timing.retryCapMs) {
            flush();
            // Ends the batch instead of skipping the row, so later events cannot overtake it.
            return d.proximaMs - now;
        }
        const WebhookSender::Result result = sender.post(d.event);
        const int attempts = d.tentativas + 1;
        switch (result.outcome) {
        // Nothing is written for this row: the attempt does not count and the delivery stays
        // pending.
        case WebhookSender::Outcome::Stopped:
            flush();
            return -1;
        case WebhookSender::Outcome::Delivered:
            done.push_back(d.seq);
            reportHealth(true, {});
            break;
        case WebhookSender::Outcome::Refused:
            flush();
            m_store.failed(m_target.section, d.seq, attempts, result.error);
            reportHealth(false, result.error);
            break;
        case WebhookSender::Outcome::Retry: {
            flush();
            reportHealth(false, result.error);
            // The clock is read again because the post may have taken long. The age test uses the
            // time of the next attempt, so an event fails now if that attempt would come too late.
            const std::int64_t after = webhookNowMs();
            const std::int64_t next = after + backoffMs(attempts, m_timing);
            if (next - d.inicioMs > m_timing.maxAgeMs) {
                m_store.failed(m_target.section, d.seq, attempts, result.error);
                // Leaves only the switch; the loop goes on with the next delivery.
                break;
            }
            m_store.retryLater(m_target.section, d.seq, attempts, next, result.error);
            return next - after;
        }
        }
        if (m_stopping) {
            flush();
            return -1;
        }
    }
    flush();
    // A full batch may have more rows behind it, so the queue is read again at once.
    return batch.size() == kBatch ? 0 : -1;
}

void WebhookWorker::reportHealth(bool healthy, const std::string &error)
{
    // Only the changes are told, so a target that stays down does not flood the log.
    if (healthy == m_healthy)
        return;
    // Used on the worker thread only, so it needs no lock. It starts true, so a first success is
    // not reported.
    m_healthy = healthy;
    m_report(healthy ? QString("Webhook [%1]: entregas retomadas").arg(m_target.section)
                     : QString("Webhook [%1]: entrega falhou (%2), novas tentativas com espera")
                           .arg(m_target.section, QString::fromStdString(error)));
}
