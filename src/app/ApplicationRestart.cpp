/*
 * Restarts the running application in one of two ways, chosen by the stored options. Detached, it
 * collects what identifies this process and how it was started, writes that into a shell script
 * and launches it. Supervised, it waits for its browsers to go, deletes their profile and then
 * ends the event loop with a special exit code, leaving the new start to the supervisor. Both ways
 * ask the same check whether the profile folder may be deleted, and go on without deleting it when
 * the check refuses.
 */
#include "app/ApplicationRestart.h"

#include "app/BrowserProfileFolder.h"
#include "app/HiddenLaunch.h"
#include "app/MainController.h"
#include "app/TVexException.h"
#include "browser/console/TCEFConfig.h"
#include "browser/devtools/ChromiumProcess.h"
#include "browser/devtools/ProcessTable.h"
#include "util/AppFolder.h"
#include "util/UiThread.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QThread>
#include <QTimer>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace {
// Guards g_options, which is read and written only as a whole copy, so callers never hold the lock
// while they work.
std::mutex g_mutex;
ApplicationRestart::Options g_options;

void logError(const QString &text)
{
    LogException(TSenderInfo::plainObject(QStringLiteral("ReiniciarAplicacao"),
                                          QStringLiteral("RevivariZirizavu.Functions")),
                 std::runtime_error(text.toStdString()));
}

QByteArray readLink(const char *path)
{
    // readlink() adds no terminating zero, so the array is built from the returned length; a
    // failure gives an empty array.
    char buffer[4096];
    const ssize_t n = ::readlink(path, buffer, sizeof buffer);
    return n > 0 ? QByteArray(buffer, n) : QByteArray();
}

// The executable as the kernel knows it; an executable replaced while we ran (an upgrade)
// is started again from its path.
QByteArray executablePath()
{
    QByteArray exe = readLink("/proc/self/exe");
    // Linux appends this mark to the link once the file is unlinked: "/opt/app (deleted)" becomes
    // "/opt/app", where the replacement sits.
    const QByteArray deleted = " (deleted)";
    if (exe.endsWith(deleted))
        exe.chop(deleted.size());
    return exe;
}

// argv without the program name, byte for byte.
QList<QByteArray> commandLineArguments()
{
    QFile f(QStringLiteral("/proc/self/cmdline"));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    // The kernel ends each argument with a zero byte, so "app\0-x\0" splits into "app", "-x" and
    // an empty piece. Just that one last piece is dropped, which keeps an argument that is really
    // empty.
    QList<QByteArray> args = f.readAll().split('\0');
    if (!args.isEmpty() && args.last().isEmpty())
        args.removeLast();
    if (!args.isEmpty())
        args.removeFirst();
    return args;
}

// Writes the script afresh (an old file, or anything planted under its name, is removed first),
// readable and runnable by the owner only.
bool writeScript(const QByteArray &path, const QByteArray &text, QString *error)
{
    ::unlink(path.constData());
    // O_EXCL makes the open fail if the name has reappeared since the unlink, rather than write
    // into a file made by someone else.
    const int fd =
        ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0700);
    if (fd < 0) {
        *error = QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    // The mode given to open() is cut by the umask; fchmod() sets the exact bits.
    bool ok = ::fchmod(fd, 0700) == 0;
    // write() may take only part of the text, so the loop goes on from what was accepted.
    for (qsizetype done = 0; ok && done < text.size();) {
        const ssize_t n = ::write(fd, text.constData() + done, size_t(text.size() - done));
        ok = n > 0;
        done += n > 0 ? n : 0;
    }
    if (!ok)
        *error = QString::fromLocal8Bit(std::strerror(errno));
    // close() stands first so that the descriptor is released after a failed write too.
    return ::close(fd) == 0 && ok;
}

// Waits (bounded) until no browser of this process is left, killing what outlives the bound.
void waitForBrowsersGone(int seconds)
{
    const qint64 self = ::getpid();
    QDeadlineTimer deadline(seconds * 1000);
    while (!ChromiumProcess::processesOf(self).isEmpty() && !deadline.hasExpired()) {
        // Events keep running during the wait, so work queued on this thread is not held up by it.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        QThread::msleep(50);
    }
    // The list is read again, so only browsers that are still there get the signal.
    for (const qint64 pid : ChromiumProcess::processesOf(self))
        ::kill(pid_t(pid), SIGKILL);
    // A killed process takes a moment to vanish; this second wait ends after five seconds even if
    // some remain.
    QDeadlineTimer killed(5000);
    while (!ChromiumProcess::processesOf(self).isEmpty() && !killed.hasExpired())
        QThread::msleep(20);
}
} // namespace

void ApplicationRestart::setOptions(const Options &options)
{
    std::lock_guard lock(g_mutex);
    g_options = options;
}

ApplicationRestart::Options ApplicationRestart::options()
{
    std::lock_guard lock(g_mutex);
    return g_options;
}

bool ApplicationRestart::supervisedFromEnvironment(bool flag)
{
    // systemd sets INVOCATION_ID for the services it starts, so a service counts as supervised
    // without the flag.
    return flag || !qEnvironmentVariableIsEmpty("INVOCATION_ID");
}

QString ApplicationRestart::deletableProfile()
{
    const QString profile = GlobalCEFApp->userDataDir();
    const QString why =
        BrowserProfileFolder::refusal(profile, AppFolder::PastaAplicacao(), QDir::homePath());
    // An empty result tells both callers to leave the profile alone; the restart itself continues.
    if (!why.isEmpty()) {
        logError(QStringLiteral("Reinício sem apagar o perfil do navegador: %1").arg(why));
        return {};
    }
    return BrowserProfileFolder::resolve(profile);
}

RestartScript ApplicationRestart::scriptForThisProcess()
{
    const Options o = options();
    RestartScript s;
    s.pid = ::getpid();
    const auto self = ProcessTable::entry(s.pid);
    // Process ids get reused; the start time beside the pid tells this process from a later one.
    // It is 0 when the process table has no entry.
    s.startTime = self ? self->startTime : 0;
    s.browserTag = ChromiumProcess::tagPrefix(s.pid);
    s.profileFolder = QFile::encodeName(deletableProfile());
    s.program = executablePath();
    s.arguments = commandLineArguments();
    s.workingFolder = readLink("/proc/self/cwd");
    s.outputFile = QFile::encodeName(AppFolder::filePath(kOutputLog));
    if (::isatty(STDERR_FILENO))
        s.terminal = readLink("/proc/self/fd/2");
    s.scriptPath = QFile::encodeName(AppFolder::filePath(kScriptName));
    // Rounds up to whole seconds, so the grace is never shortened: 1500 ms gives 2499 / 1000 = 2,
    // and 1000 ms stays 1.
    s.graceSeconds = (o.graceMs + 999) / 1000;
    s.killAfterSeconds = o.killAfterSeconds;
    s.settleSeconds = o.settleSeconds;
    return s;
}

bool ApplicationRestart::restart()
{
    return options().supervised ? restartSupervised() : restartDetached();
}

bool ApplicationRestart::restartDetached()
{
    const RestartScript script = scriptForThisProcess();
    QString error;
    // As before: a script that cannot be written is reported, and the launch still attempted.
    if (!writeScript(script.scriptPath, script.text(), &error))
        logError(QStringLiteral("Não foi possível gravar %1: %2")
                     .arg(QFile::decodeName(script.scriptPath), error));
    const QByteArray log = QFile::encodeName(AppFolder::filePath(kScriptLog));
    if (HiddenLaunch::shellScript(script.scriptPath, log, &error) > 0)
        return true;
    logError(QStringLiteral("Não foi possível iniciar %1: %2")
                 .arg(QFile::decodeName(script.scriptPath), error));
    return false;
}

bool ApplicationRestart::restartSupervised()
{
    const Options o = options();
    // The browsers must be gone before the profile is removed, as a live one could still be
    // writing there.
    waitForBrowsersGone(o.killAfterSeconds);
    const QString profile = deletableProfile();
    if (!profile.isEmpty() && !BrowserProfileFolder::remove(profile))
        logError(
            QStringLiteral("O perfil do navegador %1 não foi apagado por inteiro").arg(profile));
    // The exit waits a moment, so the reply to the logout leaves before the server stops.
    QTimer::singleShot(o.graceMs, qApp, [] {
        // The exit code is set before the shutdown begins; without a controller the event loop is
        // ended directly with the same code.
        UiThread::guarded("supervised restart", [] {
            if (MainController *controller = MainController::instance()) {
                controller->setExitCode(kSupervisedExitCode);
                controller->FinalizarAplicacao();
            } else {
                QCoreApplication::exit(kSupervisedExitCode);
            }
        });
    });
    // True means the exit is scheduled, not done; a profile left partly in place is only logged.
    return true;
}
