#include "engine/DelayedScheduler.h"

#include "util/UiThread.h"

#include <QMetaObject>
#include <algorithm>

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

void DelayedScheduler::post(std::chrono::milliseconds delay, std::function<void()> body)
{
    bool earliest = false;
    {
        std::lock_guard lock(m_mutex);
        const auto due = Clock::now() + std::max(delay, std::chrono::milliseconds(0));
        earliest = m_items.empty() || due < m_items.top().due;
        m_items.push(Item{due, m_seq++, std::move(body)});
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
}

std::size_t DelayedScheduler::pendingCount() const
{
    std::lock_guard lock(m_mutex);
    return m_items.size();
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
        {
            std::lock_guard lock(m_mutex);
            if (m_items.empty() || m_items.top().due > Clock::now())
                break;
            // priority_queue::top is const; the item is popped right after the move.
            body = std::move(const_cast<Item &>(m_items.top()).body);
            m_items.pop();
        }
        UiThread::guarded("queued operation", body);
        if (Clock::now() - started > kTickBudget)
            break;
    }
    rearm();
}
