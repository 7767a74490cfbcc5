#include "support/ProcessWaits.h"

#include "browser/devtools/ChromiumProcess.h"
#include "browser/devtools/ProcessTable.h"

#include <QDeadlineTimer>
#include <QThread>

#include <csignal>

bool waitFor(const std::function<bool()> &done, int ms)
{
    // The condition is tested before the deadline, so done() runs at least once even with ms = 0.
    QDeadlineTimer deadline(ms);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QThread::msleep(50);
    }
    return true;
}

void endForeignProcess(qint64 pid)
{
    if (pid <= 0)
        return;
    const auto entry = ProcessTable::entry(pid);
    if (!entry)
        return;
    // Taken while the gateway still runs; the second listing below adds browsers that it started
    // during its exit.
    const QList<qint64> browsers = ChromiumProcess::processesOf(pid);
    ::kill(pid_t(pid), SIGTERM);
    // The start time tells this process from a later one that was given the same pid.
    if (!waitFor([&] { return !ProcessTable::isAlive(pid, entry->startTime); }, 30000))
        ::kill(pid_t(pid), SIGKILL);
    for (const qint64 browser : browsers + ChromiumProcess::processesOf(pid))
        ::kill(pid_t(browser), SIGKILL);
}
