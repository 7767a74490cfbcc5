/*
 * Answers questions about running processes from the text files under Linux's /proc. Each query
 * reads its file afresh and keeps nothing between calls, so two answers about one pid may come
 * from different moments. A process can vanish at any time; its file then reads as empty, which
 * the parsers turn into an empty optional, false or no match.
 */
#include "browser/devtools/ProcessTable.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

namespace {

// /proc files report size 0, so they are read to their end in chunks.
QByteArray readWhole(const char *path)
{
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    // A missing process and a denied permission look the same to callers: no bytes.
    if (fd < 0)
        return {};
    QByteArray bytes;
    char chunk[4096];
    for (;;) {
        const ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n > 0)
            bytes.append(chunk, n);
        else if (n == 0 || errno != EINTR)
            break;
    }
    ::close(fd);
    return bytes;
}

QByteArray readProcFile(qint64 pid, const char *name)
{
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%lld/%s", static_cast<long long>(pid), name);
    return readWhole(path);
}

QByteArray readThreadSchedstat()
{
    return readWhole("/proc/thread-self/schedstat");
}

// Finds "key:" at the start of a line and returns the number after it, or 0 if there is no such
// line. Anchoring at the newline keeps "Pss" from matching inside "SwapPss:", and the colon keeps
// it from matching "Pss_Anon:".
qint64 fieldKiB(const QByteArray &text, const QByteArray &key)
{
    const qsizetype at = text.indexOf("\n" + key + ":");
    if (at < 0 && !text.startsWith(key + ":"))
        return 0;
    // Steps over the newline, the key and the colon; strtoll then skips the padding and stops
    // before " kB".
    const char *start = text.constData() + (at < 0 ? 0 : at + 1) + key.size() + 1;
    return std::strtoll(start, nullptr, 10);
}

} // namespace

QList<qint64> ProcessTable::pids()
{
    QList<qint64> result;
    DIR *dir = ::opendir("/proc");
    if (!dir)
        return result;
    while (const dirent *item = ::readdir(dir)) {
        char *end = nullptr;
        const long long pid = std::strtoll(item->d_name, &end, 10);
        // Takes only names that are numbers to their last character, which leaves out entries such
        // as "self" and "meminfo".
        if (pid > 0 && end && *end == '\0')
            result.append(pid);
    }
    ::closedir(dir);
    return result;
}

std::optional<ProcessTable::Entry> ProcessTable::entry(qint64 pid)
{
    const QByteArray stat = readProcFile(pid, "stat");
    // The command name may hold spaces and parentheses: the fields start after the last ')'.
    const qsizetype close = stat.lastIndexOf(')');
    if (close < 0)
        return std::nullopt;
    // Skips the parenthesis and the space. For "42 (a) b) S 1 42" the list starts with "S", "1",
    // "42", whatever the name contains.
    const QList<QByteArray> fields = stat.mid(close + 2).split(' ');
    // state ppid pgrp session tty tpgid flags minflt cminflt majflt cmajflt utime stime cutime
    // cstime priority nice threads itrealvalue starttime
    if (fields.size() < 20 || fields[0].isEmpty())
        return std::nullopt;
    Entry e;
    e.pid = pid;
    e.state = fields[0][0];
    e.parent = fields[1].toLongLong();
    e.group = fields[2].toLongLong();
    e.session = fields[3].toLongLong();
    // The start time is field 22 of the whole line; the list starts at field 3, hence index 19.
    e.startTime = fields[19].toLongLong();
    return e;
}

// Looks for a complete NUL-separated entry. For "A=1" in the entries "BA=1", "A=12", "A=1", the
// first hit has a "B" before it and the second a "2" after it, so only the third counts.
bool ProcessTable::hasEnvironmentEntry(qint64 pid, const QByteArray &entry)
{
    const QByteArray environment = readProcFile(pid, "environ");
    for (qsizetype at = environment.indexOf(entry); at >= 0;
         at = environment.indexOf(entry, at + 1)) {
        const bool startsEntry = at == 0 || environment[at - 1] == '\0';
        const qsizetype after = at + entry.size();
        // The last entry may end with the data instead of a NUL.
        const bool endsEntry = after == environment.size() || environment[after] == '\0';
        if (startsEntry && endsEntry)
            return true;
    }
    return false;
}

bool ProcessTable::hasEnvironmentPrefix(qint64 pid, const QByteArray &prefix)
{
    const QByteArray environment = readProcFile(pid, "environ");
    for (qsizetype at = environment.indexOf(prefix); at >= 0;
         at = environment.indexOf(prefix, at + 1)) {
        if (at == 0 || environment[at - 1] == '\0')
            return true;
    }
    return false;
}

// Pids are reused, so a process is the same one only if its start time matches too. A zombie (Z)
// has exited and merely awaits its parent, so it counts as not alive.
bool ProcessTable::isAlive(qint64 pid, qint64 startTime)
{
    const auto e = entry(pid);
    return e && e->state != 'Z' && e->state != 'X' && e->startTime == startTime;
}

// Returns a running total, so callers compare two readings to get the wait in between. Pid 0
// stands for the calling thread. A line "900 5000000 3" gives 5000000, which is 5 ms.
std::optional<qint64> ProcessTable::runQueueWaitNs(qint64 pid)
{
    // "<time on a processor> <time waiting on a run queue> <time slices>", in nanoseconds.
    const QByteArray line = pid == 0 ? readThreadSchedstat() : readProcFile(pid, "schedstat");
    // An empty file yields a single empty field, so ok stays false and no value is returned,
    // rather than a wait of 0.
    const QList<QByteArray> fields = line.simplified().split(' ');
    bool ok = false;
    const qint64 waiting = fields.size() >= 2 ? fields[1].toLongLong(&ok) : 0;
    if (!ok || waiting < 0)
        return std::nullopt;
    return waiting;
}

// On false both outputs are left untouched, so the caller must check the result before using them.
bool ProcessTable::memoryKiB(qint64 pid, qint64 *rss, qint64 *pss)
{
    const QByteArray rollup = readProcFile(pid, "smaps_rollup");
    if (rollup.isEmpty())
        return false;
    *rss = fieldKiB(rollup, "Rss");
    *pss = fieldKiB(rollup, "Pss");
    return true;
}
