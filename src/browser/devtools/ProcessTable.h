#pragma once

#include <QByteArray>
#include <QList>
#include <optional>

// Read-only views of /proc used to find, watch and measure the browser's processes.
class ProcessTable
{
public:
    struct Entry
    {
        qint64 pid = 0;
        char state = '?';
        qint64 parent = 0;
        qint64 group = 0;
        qint64 session = 0;
        qint64 startTime = 0; // clock ticks since boot: tells a reused pid apart
    };

    static QList<qint64> pids();
    static std::optional<Entry> entry(qint64 pid);
    // Whether the process's initial environment holds exactly this NAME=value entry.
    static bool hasEnvironmentEntry(qint64 pid, const QByteArray &entry);
    // Whether an entry of the process's initial environment begins with prefix.
    static bool hasEnvironmentPrefix(qint64 pid, const QByteArray &prefix);
    // Still there and not a zombie, and the same process (start time) as when it was seen.
    static bool isAlive(qint64 pid, qint64 startTime);
    // "Rss" and "Pss" of /proc/<pid>/smaps_rollup in KiB; false when unreadable.
    static bool memoryKiB(qint64 pid, qint64 *rss, qint64 *pss);
    // Nanoseconds the process's main thread (pid 0: the calling thread) has spent runnable but
    // waiting for a processor, from /proc/.../schedstat; nothing where the kernel has no such
    // count.
    static std::optional<qint64> runQueueWaitNs(qint64 pid);
};
