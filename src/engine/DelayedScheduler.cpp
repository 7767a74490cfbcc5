#include "engine/DelayedScheduler.h"

#include "util/UiThread.h"

#include <QMetaObject>
#include <algorithm>
#include <utility>

namespace {
// One tick never holds the UI thread longer than this; the rest runs on the next tick.
constexpr auto kTickBudget = std::chrono::milliseconds(20);
// How often a closed gate is asked again.
constexpr int kGateRetryMs = 5;
} // namespace

DelayedScheduler::DelayedScheduler(QObject *parent) : QObject(parent)
{
    m_timer.setSingleShot(true);
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this,
            [this] { UiThread::guarded("scheduler", [this] { runDue(); }); });
}

DelayedScheduler::~DelayedScheduler() = default;

void DelayedScheduler::post(std::chrono::milliseconds delay, std::function<void()> body,
                            const QString &chain)
{
    delay = std::max(delay, std::chrono::milliseconds(0));
    bool earliest = false;
    {
        std::lock_guard lock(m_mutex);
        if (!chain.isEmpty()) {
            const auto [it, head] = m_chains.try_emplace(chain);
            if (!head) {
                // Behind the chain's head: its delay begins when the one before it has run.
                it->second.push_back(Waiting{delay, std::move(body)});
                ++m_waiting;
                return;
            }
        }
        const auto due = Clock::now() + delay;
        earliest = m_items.empty() || due < m_items.top().due;
        m_items.push(Item{due, m_seq++, std::move(body), chain, m_generation});
    }
    // Only a new earliest item moves the timer; many posts coalesce into one re-arm.
    if (earliest && !m_rearmQueued.exchange(true))
        QMetaObject::invokeMethod(
            this, [this] { rearm(); }, Qt::QueuedConnection);
}

void DelayedScheduler::setGate(std::function<bool()> open)
{
    m_gate = std::move(open);
}

void DelayedScheduler::clear()
{
    std::lock_guard lock(m_mutex);
    m_items = {};
    m_chains.clear();
    m_waiting = 0;
    ++m_generation;
}

std::size_t DelayedScheduler::pendingCount() const
{
    std::lock_guard lock(m_mutex);
    return m_items.size() + m_waiting;
}

void DelayedScheduler::advance(const QString &chain, bool atOnce)
{
    const auto it = m_chains.find(chain);
    if (it == m_chains.end())
        return; // cleared meanwhile
    if (it->second.empty()) {
        m_chains.erase(it);
        return;
    }
    Waiting next = std::move(it->second.front());
    it->second.pop_front();
    --m_waiting;
    const auto delay = atOnce ? std::chrono::milliseconds(0) : next.delay;
    m_items.push(Item{Clock::now() + delay, m_seq++, std::move(next.body), chain, m_generation});
}

void DelayedScheduler::rearm()
{
    m_rearmQueued = false;
    Clock::time_point due;
    {
        std::lock_guard lock(m_mutex);
        if (m_items.empty()) {
            m_timer.stop();
            return;
        }
        due = m_items.top().due;
    }
    const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(due - Clock::now());
    m_timer.start(int(std::clamp<long long>(wait.count(), 0, 24LL * 3600 * 1000)));
}

void DelayedScheduler::runDue()
{
    const auto started = Clock::now();
    for (;;) {
        if (m_gate && !m_gate()) {
            m_timer.start(kGateRetryMs);
            return;
        }
        std::function<void()> body;
        QString chain;
        std::uint64_t generation = 0;
        {
            std::lock_guard lock(m_mutex);
            if (m_items.empty() || m_items.top().due > Clock::now())
                break;
            // priority_queue::top is const; the item is popped right after the move.
            Item &top = const_cast<Item &>(m_items.top());
            body = std::move(top.body);
            chain = std::move(top.chain);
            generation = top.generation;
            m_items.pop();
        }
        m_release = false;
        UiThread::guarded("queued operation", body);
        if (!chain.isEmpty()) {
            std::lock_guard lock(m_mutex);
            if (generation == m_generation)
                advance(chain, std::exchange(m_release, false));
        }
        if (Clock::now() - started > kTickBudget)
            break;
    }
    rearm();
}
