#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QTimer>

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
    void start();
    void stop();
    bool isActive() const { return m_timer.isActive(); }

Q_SIGNALS:
    void unresponsive(const QString &reason);

private:
    void tick();
    void probe();

    QPointer<DevToolsPage> m_page;
    QTimer m_timer;
    QElapsedTimer m_sent;       // the probe on its way
    QElapsedTimer m_lastAnswer; // the last answer (or the start)
    bool m_waiting = false;
    int m_generation = 0; // answers of an earlier run are ignored
    int m_intervalMs = kIntervalMs;
    int m_deadlineMs = kDeadlineMs;
};
