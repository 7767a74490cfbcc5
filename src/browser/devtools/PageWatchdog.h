#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <functional>
#include <utility>
#include <vector>

class DevToolsPage;

// Expects an answer from the page at a steady interval: a cheap evaluation that must come back
// within the deadline. A page whose renderer hangs, or a browser that is frozen (stopped,
// swapping to death), answers nothing; the pipe stays open and no event says so. Runs on the
// UI thread; a page that does not answer in time is reported once, then the watchdog stops.
class PageWatchdog : public QObject
{
    Q_OBJECT
public:
    static constexpr int kIntervalMs = 1000;
    static constexpr int kDeadlineMs = 3000;

    explicit PageWatchdog(DevToolsPage *page, QObject *parent = nullptr);

    // Probes at most every intervalMs after the last answer; no answer within deadlineMs is
    // a failure. Worst case from a freeze to the report: intervalMs + deadlineMs + a tick.
    void setTiming(int intervalMs, int deadlineMs);
    // The browser's processes. On a machine busy with other work they may wait long for a
    // processor: the time they (or this thread) spent waiting on a run queue does not count
    // as silence, up to kStarvedFactor deadlines in all. A stopped process, or a hung one on
    // an idle machine, waits for no processor and is judged as before. The list is asked for
    // again every kProcessesMaxAgeMs.
    void setWatchedProcesses(std::function<QList<qint64>()> processes);
    static constexpr int kStarvedFactor = 10;
    static constexpr int kProcessesMaxAgeMs = 30000;
    void start();
    void stop();
    bool isActive() const { return m_timer.isActive(); }

Q_SIGNALS:
    void unresponsive(const QString &reason);

private:
    void tick();
    void probe();
    void markWaits();          // the waits the silence is measured from
    qint64 starvedMs() const;  // the longest wait on a run queue since markWaits
    bool overDeadline() const; // silent too long, the waits for a processor set apart

    QPointer<DevToolsPage> m_page;
    QTimer m_timer;
    QElapsedTimer m_sent;       // the probe on its way
    QElapsedTimer m_lastAnswer; // the last answer (or the start)
    bool m_waiting = false;
    int m_generation = 0; // answers of an earlier run are ignored
    int m_intervalMs = kIntervalMs;
    int m_deadlineMs = kDeadlineMs;
    std::function<QList<qint64>()> m_processes;
    QList<qint64> m_watched; // pid 0: this thread
    QElapsedTimer m_watchedAge;
    std::vector<std::pair<qint64, qint64>> m_waits; // pid, nanoseconds waited
    bool m_waitsStale = false; // the silence restarted after an answer: mark at the next tick
};
