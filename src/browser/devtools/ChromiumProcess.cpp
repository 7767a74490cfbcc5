#include "browser/devtools/ChromiumProcess.h"

#include "browser/devtools/BrowserTempFolder.h"

#include "browser/devtools/ProcessTable.h"
#include "util/ServiceMetrics.h"
#include "util/UiThread.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QRandomGenerator>
#include <QSocketNotifier>
#include <QTimer>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <linux/capability.h>
#include <poll.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <system_error>
#include <thread>
#include <unistd.h>
#include <vector>

extern char **environ;

namespace {

constexpr int HighFdFloor = 10;
constexpr int ChildCommandFd = 3; // the browser reads commands here
constexpr int ChildReplyFd = 4;   // and writes replies and events here
constexpr char TagName[] = "RZ_BROWSER_TAG";
constexpr int LeftoverPollMs = 20;
constexpr int LeftoverPollLimit = 250; // 5 s
constexpr int DestructorWaitMs = 2000;

QString errnoText(int error)
{
    return QString::fromLocal8Bit(strerror(error));
}

int pidfdOpen(qint64 pid)
{
#ifdef SYS_pidfd_open
    return int(::syscall(SYS_pidfd_open, pid_t(pid), 0));
#else
    errno = ENOSYS;
    return -1;
#endif
}

bool pidfdSignal(int pidFd, int signal)
{
#ifdef SYS_pidfd_send_signal
    return ::syscall(SYS_pidfd_send_signal, pidFd, signal, nullptr, 0) == 0;
#else
    return false;
#endif
}

// Keeps a descriptor of ours off the low numbers: a child started later (this browser or any
// other) gets its inherited descriptors placed there.
int moveHigh(int fd)
{
    if (fd < 0 || fd >= HighFdFloor)
        return fd;
    const int high = ::fcntl(fd, F_DUPFD_CLOEXEC, HighFdFloor);
    ::close(fd);
    return high;
}

// A pipe whose ends both sit at descriptor 10 or above. Were an end on 3 or 4, the child's
// dup2 of the other end onto that number would close it before it was moved into place.
bool makeHighPipe(int ends[2], QString *error)
{
    int low[2];
    if (::pipe2(low, O_CLOEXEC) != 0) {
        *error = QStringLiteral("cannot create the DevTools pipe: %1").arg(errnoText(errno));
        return false;
    }
    for (int i = 0; i < 2; ++i)
        ends[i] = moveHigh(low[i]);
    if (ends[0] < 0 || ends[1] < 0) {
        *error = QStringLiteral("cannot place the DevTools pipe: %1").arg(errnoText(errno));
        for (int fd : {ends[0], ends[1]})
            if (fd >= 0)
                ::close(fd);
        return false;
    }
    return true;
}

// Ours, with the tag and (when given) the browser's own temporary folder in place of what
// was inherited under those names.
std::vector<QByteArray> childEnvironment(const QByteArray &tag, const QString &tempDir)
{
    std::vector<QByteArray> entries;
    const QByteArray inherited = QByteArray(TagName) + '=';
    const auto starts = [](const char *entry, const QByteArray &name) {
        return std::strncmp(entry, name.constData(), size_t(name.size())) == 0;
    };
    for (char **entry = environ; entry && *entry; ++entry)
        if (!starts(*entry, inherited) && !(starts(*entry, "TMPDIR=") && !tempDir.isEmpty()))
            entries.emplace_back(*entry);
    entries.push_back(tag);
    if (!tempDir.isEmpty())
        entries.push_back("TMPDIR=" + QFile::encodeName(tempDir));
    return entries;
}

std::vector<char *> pointersOf(std::vector<QByteArray> &items)
{
    std::vector<char *> pointers;
    for (QByteArray &item : items)
        pointers.push_back(item.data());
    pointers.push_back(nullptr);
    return pointers;
}

// posix_spawn: no code of ours runs between fork and exec, which keeps this safe beside the
// program's other threads. Returns 0 or an errno value.
int spawnBrowser(const QByteArray &path, std::vector<QByteArray> &argv,
                 std::vector<QByteArray> &envp, const QByteArray &output, int commandEnd,
                 int replyEnd, pid_t *pid)
{
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attributes);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, output.constData(), O_WRONLY | O_CREAT | O_APPEND,
                                     0600);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    posix_spawn_file_actions_adddup2(&actions, commandEnd, ChildCommandFd);
    posix_spawn_file_actions_adddup2(&actions, replyEnd, ChildReplyFd);
    // Nothing else of ours leaks into the browser (listening sockets, files).
    posix_spawn_file_actions_addclosefrom_np(&actions, ChildReplyFd + 1);

    sigset_t noSignals, allSignals;
    sigemptyset(&noSignals);
    sigfillset(&allSignals);
    posix_spawnattr_setsigmask(&attributes, &noSignals);
    posix_spawnattr_setsigdefault(&attributes, &allSignals);
    // A process group of its own, not a session: a new session is a scheduling group of its
    // own as well (autogroup), and the browser would take half the processor from the server
    // under load however low its priority.
    posix_spawnattr_setpgroup(&attributes, 0);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK |
                                              POSIX_SPAWN_SETSIGDEF);

    std::vector<char *> argPointers = pointersOf(argv);
    std::vector<char *> envPointers = pointersOf(envp);
    const int result = posix_spawn(pid, path.constData(), &actions, &attributes, argPointers.data(),
                                   envPointers.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    return result;
}

// The browser inherits the nice value of the thread that spawns it. A thread of its own takes
// the lower priority and ends with it: an unprivileged program could not raise its own thread
// back again. Run as root, the browser would raise its busiest threads above the server again
// (nice -8); without CAP_SYS_NICE in the bounding set of that thread, which the browser
// inherits, it cannot.
int spawnBrowserNiced(int niceness, std::vector<QByteArray> &argv, std::vector<QByteArray> &envp,
                      const QByteArray &output, int commandEnd, int replyEnd, pid_t *pid)
{
    const auto spawn = [&] {
        return spawnBrowser(argv.front(), argv, envp, output, commandEnd, replyEnd, pid);
    };
    if (niceness <= 0)
        return spawn();
    int result = 0;
    try {
        std::thread([&] {
            const int tid = int(::gettid());
            errno = 0;
            const int current = ::getpriority(PRIO_PROCESS, tid);
            if (errno == 0)
                ::setpriority(PRIO_PROCESS, tid, std::min(current + niceness, 19));
            if (::geteuid() == 0)
                ::prctl(PR_CAPBSET_DROP, CAP_SYS_NICE, 0, 0, 0);
            result = spawn();
        }).join();
    } catch (const std::system_error &error) {
        return error.code().value(); // no thread to spare: reported like a failed spawn
    }
    return result;
}

QString refusal(const QFileInfo &executable, const QStringList &arguments)
{
    for (const QString &argument : arguments)
        if (argument.startsWith(QLatin1String("--remote-debugging-port")) ||
            argument.startsWith(QLatin1String("--remote-debugging-address")))
            return QStringLiteral("refused browser argument %1: the browser is driven through its "
                                  "pipe only, never a debugging port")
                .arg(argument);
    if (!executable.isFile() || !executable.isExecutable())
        return QStringLiteral("browser executable not found: %1").arg(executable.filePath());
    return {};
}

QString profileOf(const QStringList &arguments)
{
    const QLatin1String option("--user-data-dir=");
    QString profile;
    for (const QString &argument : arguments)
        if (argument.startsWith(option))
            profile = argument.mid(option.size()); // the browser takes the last one
    return profile;
}

// The text of a symbolic link as stored; empty when path is no link.
QString linkTarget(const QString &path)
{
    char buffer[4096];
    const ssize_t n = ::readlink(QFile::encodeName(path).constData(), buffer, sizeof buffer);
    return n > 0 && size_t(n) < sizeof buffer ? QFile::decodeName(QByteArray(buffer, int(n)))
                                              : QString();
}

// A folder of the browser's own in the temporary folder: a real directory (no link), ours,
// named as the browser names it, right inside the temporary folder.
bool isBrowserScratch(const QString &dir)
{
    const QFileInfo info(dir);
    if (!info.fileName().startsWith(QLatin1String("org.chromium.Chromium.")))
        return false;
    const QString temp = QFileInfo(QDir::tempPath()).canonicalFilePath();
    if (temp.isEmpty() || QFileInfo(info.absolutePath()).canonicalFilePath() != temp)
        return false;
    struct stat st
    {
    };
    return ::lstat(QFile::encodeName(dir).constData(), &st) == 0 && S_ISDIR(st.st_mode) &&
           st.st_uid == ::geteuid();
}

QString describeStatus(int status)
{
    if (WIFEXITED(status))
        return QStringLiteral("the browser exited with code %1").arg(WEXITSTATUS(status));
    if (WIFSIGNALED(status))
        return QStringLiteral("the browser was ended by signal %1").arg(WTERMSIG(status));
    return QStringLiteral("the browser ended");
}

} // namespace

ChromiumProcess::ChromiumProcess(QObject *parent) : QObject(parent)
{
}

ChromiumProcess::~ChromiumProcess()
{
    if (m_pid > 0 && !m_exited) {
        terminate();
        if (!waitForExit(DestructorWaitMs)) {
            kill();
            waitForExit(DestructorWaitMs);
        }
        if (waitForExit(0)) {
            ::kill(-pid_t(m_pid), SIGKILL); // still unreaped: the group id is surely ours
            killLeftovers(DestructorWaitMs);
            reap();
        }
    } else if (!m_finished) {
        killLeftovers(DestructorWaitMs);
    }
    removeScratch();
    closeFds();
}

bool ChromiumProcess::start(const QString &executable, const QStringList &arguments, QString *error)
{
    QString text;
    auto fail = [&](const QString &message) {
        if (error)
            *error = message;
        return false;
    };
    if (isRunning() || (m_pid > 0 && !m_finished))
        return fail(QStringLiteral("the browser is already running"));
    const QFileInfo info(executable);
    text = refusal(info, arguments);
    if (!text.isEmpty())
        return fail(text);

    QStringList all = arguments;
    if (!all.contains(QLatin1String("--remote-debugging-pipe")))
        all.prepend(QStringLiteral("--remote-debugging-pipe"));
    std::vector<QByteArray> argv{QFile::encodeName(info.absoluteFilePath())};
    for (const QString &argument : all)
        argv.push_back(argument.toLocal8Bit());

    int commands[2], replies[2];
    if (!makeHighPipe(commands, &text))
        return fail(text);
    if (!makeHighPipe(replies, &text)) {
        ::close(commands[0]);
        ::close(commands[1]);
        return fail(text);
    }
    m_tag = QStringLiteral("%1=%2.%3")
                .arg(QLatin1String(TagName))
                .arg(::getpid())
                .arg(QRandomGenerator::system()->generate64(), 16, 16, QLatin1Char('0'));
    BrowserTempFolder::removeStale(); // those of gateways that were killed
    m_tempFolder.create();            // without one the browser uses the shared folder, as before
    std::vector<QByteArray> envp = childEnvironment(m_tag.toLocal8Bit(), m_tempFolder.path());
    const QByteArray output =
        m_outputFile.isEmpty() ? QByteArray("/dev/null") : QFile::encodeName(m_outputFile);

    pid_t pid = 0;
    const int spawnError =
        spawnBrowserNiced(m_niceness, argv, envp, output, commands[0], replies[1], &pid);
    ::close(commands[0]);
    ::close(replies[1]);
    if (spawnError != 0) {
        ::close(commands[1]);
        ::close(replies[0]);
        m_tempFolder.remove();
        return fail(QStringLiteral("cannot start the browser %1: %2")
                        .arg(executable, errnoText(spawnError)));
    }

    closeFds();
    m_pid = pid;
    m_profileDir = profileOf(all);
    m_scratchDir.clear();
    m_exited = m_finished = m_stopAsked = false;
    ServiceMetrics::instance().browserStarted();
    m_readFd = replies[0];
    m_writeFd = commands[1];
    watchExit();
    return true;
}

// The process descriptor turns readable the moment the browser exits.
void ChromiumProcess::watchExit()
{
    const auto onExit = [this] { UiThread::guarded("browser exit", [this] { onMainExited(); }); };
    m_pidFd = moveHigh(pidfdOpen(m_pid));
    if (m_pidFd >= 0) {
        m_exitNotifier = new QSocketNotifier(m_pidFd, QSocketNotifier::Read, this);
        connect(m_exitNotifier, &QSocketNotifier::activated, this, onExit);
    } else {
        m_exitPoll = new QTimer(this); // older kernels: look for the exit a few times a second
        m_exitPoll->setInterval(100);
        connect(m_exitPoll, &QTimer::timeout, this, onExit);
        m_exitPoll->start();
    }
}

int ChromiumProcess::takeReadFd()
{
    return std::exchange(m_readFd, -1);
}

int ChromiumProcess::takeWriteFd()
{
    return std::exchange(m_writeFd, -1);
}

// Only expectExit() marks an end as asked for: a kill after the browser failed is still a crash.
void ChromiumProcess::terminate()
{
    if (isRunning())
        ::kill(pid_t(m_pid), SIGTERM);
}

void ChromiumProcess::kill()
{
    if (m_pid <= 0)
        return;
    if (isRunning())
        ::kill(-pid_t(m_pid), SIGKILL); // the whole group, which the browser leads
    killLeftovers();
}

QList<qint64> ChromiumProcess::processIds() const
{
    QList<qint64> result;
    if (m_pid <= 0)
        return result;
    const QByteArray tag = m_tag.toLocal8Bit();
    for (const qint64 pid : ProcessTable::pids()) {
        const auto entry = ProcessTable::entry(pid);
        if (!entry || entry->state == 'Z' || entry->state == 'X')
            continue;
        if (entry->group == m_pid || ProcessTable::hasEnvironmentEntry(pid, tag))
            result.append(pid);
    }
    return result;
}

QByteArray ChromiumProcess::tagPrefix(qint64 ownerPid)
{
    return QByteArray(TagName) + '=' + QByteArray::number(ownerPid) + '.';
}

QList<qint64> ChromiumProcess::processesOf(qint64 ownerPid)
{
    QList<qint64> result;
    const QByteArray prefix = tagPrefix(ownerPid);
    for (const qint64 pid : ProcessTable::pids()) {
        const auto entry = ProcessTable::entry(pid);
        if (entry && entry->state != 'Z' && entry->state != 'X' &&
            ProcessTable::hasEnvironmentPrefix(pid, prefix))
            result.append(pid);
    }
    return result;
}

ChromiumProcess::Memory ChromiumProcess::memory() const
{
    Memory total;
    for (const qint64 pid : processIds()) {
        qint64 rss = 0, pss = 0;
        if (!ProcessTable::memoryKiB(pid, &rss, &pss))
            continue;
        total.rssKiB += rss;
        total.pssKiB += pss;
        ++total.processes;
    }
    return total;
}

void ChromiumProcess::onMainExited()
{
    if (m_exited || !waitForExit(0))
        return;
    markExited();
    if (m_exitNotifier)
        m_exitNotifier->setEnabled(false);
    if (m_exitPoll)
        m_exitPoll->stop();
    // The group is killed while the main process is still unreaped, so its id cannot have
    // been given to anyone else.
    ::kill(-pid_t(m_pid), SIGKILL);
    killLeftovers();
    int status = 0;
    const bool reaped = ::waitpid(pid_t(m_pid), &status, 0) == pid_t(m_pid);
    removeScratch();
    QPointer<ChromiumProcess> self(this);
    Q_EMIT exited(reaped ? describeStatus(status) : QStringLiteral("the browser ended"));
    if (self)
        watchLeftovers();
}

// The profile's singleton links: SingletonLock names "<host>-<pid>" of the browser that holds
// the profile, SingletonSocket points into the scratch folder. Only a lock of this browser
// counts: another browser may have taken the profile since.
void ChromiumProcess::noteScratchDir()
{
    if (m_profileDir.isEmpty() || m_pid <= 0)
        return;
    const QDir profile(m_profileDir);
    const QString lock = linkTarget(profile.filePath(QStringLiteral("SingletonLock")));
    if (!lock.endsWith(QLatin1Char('-') + QString::number(m_pid)))
        return;
    const QString socket = linkTarget(profile.filePath(QStringLiteral("SingletonSocket")));
    const QFileInfo socketInfo(socket);
    if (socketInfo.fileName() == QLatin1String("SingletonSocket") &&
        isBrowserScratch(socketInfo.absolutePath()))
        m_scratchDir = socketInfo.absolutePath();
}

// After the main process has ended: its scratch folder and its stale singleton links go (a
// clean exit has removed them already). Read before anything is removed.
void ChromiumProcess::removeScratch()
{
    noteScratchDir();
    if (!m_scratchDir.isEmpty() && isBrowserScratch(m_scratchDir))
        QDir(m_scratchDir).removeRecursively();
    m_scratchDir.clear();
    m_tempFolder.remove();
    if (m_profileDir.isEmpty() || m_pid <= 0)
        return;
    const QDir profile(m_profileDir);
    const QString lock = profile.filePath(QStringLiteral("SingletonLock"));
    if (!linkTarget(lock).endsWith(QLatin1Char('-') + QString::number(m_pid)))
        return;
    for (const char *name : {"SingletonSocket", "SingletonCookie"})
        QFile::remove(profile.filePath(QLatin1String(name)));
    QFile::remove(lock);
}

void ChromiumProcess::reap()
{
    int status = 0;
    ::waitpid(pid_t(m_pid), &status, WNOHANG);
    markExited();
}

void ChromiumProcess::markExited()
{
    if (!m_exited)
        ServiceMetrics::instance().browserEnded(m_stopAsked);
    m_exited = true;
}

// Kills every process of ours that is left (helpers outside the group included). Each is
// signalled through a process descriptor taken before it is checked again, so a reused pid is
// never hit. With waitMs, waits (blocking) up to that long for them to end.
void ChromiumProcess::killLeftovers(int waitMs)
{
    if (m_tag.isEmpty())
        return;
    const QByteArray tag = m_tag.toLocal8Bit();
    std::vector<pollfd> signalled;
    for (const qint64 pid : processIds()) {
        const int pidFd = pidfdOpen(pid);
        if (pidFd < 0)
            continue;
        const auto entry = ProcessTable::entry(pid);
        if (entry && (entry->group == m_pid || ProcessTable::hasEnvironmentEntry(pid, tag)) &&
            pidfdSignal(pidFd, SIGKILL))
            signalled.push_back({pidFd, POLLIN, 0});
        else
            ::close(pidFd);
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
    while (waitMs > 0 && !signalled.empty()) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                              deadline - std::chrono::steady_clock::now())
                              .count();
        if (left <= 0)
            break;
        if (::poll(signalled.data(), signalled.size(), int(left)) < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        std::erase_if(signalled, [](const pollfd &item) {
            if (!item.revents)
                return false;
            ::close(item.fd);
            return true;
        });
    }
    for (const pollfd &item : signalled)
        ::close(item.fd);
}

void ChromiumProcess::watchLeftovers()
{
    m_leftovers.clear();
    for (const qint64 pid : processIds())
        if (const auto entry = ProcessTable::entry(pid))
            m_leftovers.append({pid, entry->startTime});
    m_leftoverChecks = 0;
    if (!m_leftoverPoll) {
        m_leftoverPoll = new QTimer(this);
        m_leftoverPoll->setInterval(LeftoverPollMs);
        connect(m_leftoverPoll, &QTimer::timeout, this, [this] {
            UiThread::guarded("browser leftovers", [this] {
                m_leftovers.removeIf(
                    [](const auto &p) { return !ProcessTable::isAlive(p.first, p.second); });
                if (!m_leftovers.isEmpty() && ++m_leftoverChecks < LeftoverPollLimit)
                    return;
                m_leftoverPoll->stop();
                if (!m_leftovers.isEmpty())
                    qWarning("%lld browser helper processes did not end after SIGKILL",
                             static_cast<long long>(m_leftovers.size()));
                m_finished = true;
                Q_EMIT finished();
            });
        });
    }
    m_leftoverPoll->start();
}

bool ChromiumProcess::waitForExit(int timeoutMs)
{
    if (m_pid <= 0)
        return false;
    if (m_pidFd >= 0 && timeoutMs > 0) {
        pollfd item{m_pidFd, POLLIN, 0};
        while (::poll(&item, 1, timeoutMs) < 0 && errno == EINTR) {
        }
    } else if (timeoutMs > 0) {
        for (int waited = 0; waited < timeoutMs && !waitForExit(0); waited += 10)
            ::usleep(10 * 1000);
    }
    siginfo_t info{};
    if (::waitid(P_PID, id_t(m_pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0)
        return info.si_pid != 0;
    return errno == ECHILD; // reaped behind our back (SIGCHLD ignored): gone all the same
}

void ChromiumProcess::closeFds()
{
    for (int *fd : {&m_readFd, &m_writeFd, &m_pidFd})
        if (*fd >= 0)
            ::close(std::exchange(*fd, -1));
    delete m_exitNotifier;
    m_exitNotifier = nullptr;
    delete m_exitPoll;
    m_exitPoll = nullptr;
}
