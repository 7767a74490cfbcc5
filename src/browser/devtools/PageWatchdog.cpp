#include "browser/devtools/PageWatchdog.h"

#include "browser/devtools/DevToolsPage.h"
#include "browser/devtools/ProcessTable.h"
#include "util/UiThread.h"

#include <algorithm>

PageWatchdog::PageWatchdog(DevToolsPage *page, QObject *parent) : QObject(parent), m_page(page)
{
    connect(&m_timer, &QTimer::timeout, this,
            [this] { UiThread::guarded("page watchdog", [this] { tick(); }); });
    // A page working through a long queue of scripts answers our probe late, but it answers
    // the scripts before it: each of those counts as a sign of life and moves the deadline.
    if (page)
        connect(page, &DevToolsPage::answered, this, [this] {
            if (m_waiting) {
                m_sent.start();
                m_waitsStale = true; // not per answer: a burst brings thousands
            }
        });
}

void PageWatchdog::setTiming(int intervalMs, int deadlineMs)
{
    m_intervalMs = std::max(1, intervalMs);
    m_deadlineMs = std::max(1, deadlineMs);
}

void PageWatchdog::setWatchedProcesses(std::function<QList<qint64>()> processes)
{
    m_processes = std::move(processes);
    m_watched.clear();
}

void PageWatchdog::markWaits()
{
    m_waitsStale = false;
    if (m_processes && (m_watched.isEmpty() || m_watchedAge.elapsed() >= kProcessesMaxAgeMs)) {
        m_watched = QList<qint64>{0} + m_processes();
        m_watchedAge.start();
    }
    m_waits.clear();
    for (const qint64 pid : std::as_const(m_watched)) {
        if (const auto waited = ProcessTable::runQueueWaitNs(pid))
            m_waits.emplace_back(pid, *waited);
    }
}

qint64 PageWatchdog::starvedMs() const
{
    qint64 longest = 0;
    for (const auto &[pid, before] : m_waits) {
        if (const auto waited = ProcessTable::runQueueWaitNs(pid))
            longest = std::max(longest, (*waited - before) / 1000000);
    }
    return longest;
}

bool PageWatchdog::overDeadline() const
{
    const qint64 silent = m_sent.elapsed();
    if (silent < m_deadlineMs)
        return false;
    return silent >= qint64(m_deadlineMs) * kStarvedFactor || silent - starvedMs() >= m_deadlineMs;
}

void PageWatchdog::start()
{
    ++m_generation;
    m_waiting = false;
    m_lastAnswer.start();
    // A few ticks per deadline, so a late answer is judged close to its deadline.
    m_timer.start(std::clamp(std::min(m_intervalMs, m_deadlineMs) / 4, 10, 250));
}

void PageWatchdog::stop()
{
    ++m_generation;
    m_waiting = false;
    m_timer.stop();
}

void PageWatchdog::tick()
{
    if (m_waiting) {
        if (m_waitsStale)
            markWaits();
        if (!overDeadline())
            return;
        const qint64 silent = m_sent.elapsed();
        stop();
        Q_EMIT unresponsive(
            QStringLiteral("the page did not answer for %1 ms (renderer hung or browser frozen)")
                .arg(silent));
        return;
    }
    if (m_lastAnswer.elapsed() >= m_intervalMs)
        probe();
}

void PageWatchdog::probe()
{
    if (!m_page)
        return;
    m_waiting = true;
    m_sent.start();
    markWaits();
    const int generation = m_generation;
    // The connection drops the command a little after the longest silence we allow.
    m_page->ping(m_deadlineMs * kStarvedFactor + 1000,
                 [this, generation](const DevToolsReply &reply) {
                     // Any answer of the page, an error included, shows the page and the browser
                     // are alive; only silence past the deadline counts (the timer judges that,
                     // before this runs).
                     if (generation != m_generation || !m_waiting || overDeadline())
                         return;
                     m_waiting = false;
                     // Our own timeout while the page kept answering other scripts: probe again at
                     // once.
                     if (reply.ok || reply.errorCode != 0)
                         m_lastAnswer.start();
                 });
}
