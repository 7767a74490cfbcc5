/*
 * Runs a script with /bin/sh as a child process that is started and not waited for. The
 * descriptors are described by file actions, the session and signals by attributes, and
 * posix_spawn() applies both in the child. Each step runs only while rc is still 0, so the error
 * reported is that of the first step that failed.
 */
#include "app/HiddenLaunch.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <unistd.h>

extern char **environ;

namespace {
// posix_spawn's resources, released whatever happens.
struct SpawnSetup
{
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attr;

    SpawnSetup()
    {
        posix_spawn_file_actions_init(&actions);
        posix_spawnattr_init(&attr);
    }
    ~SpawnSetup()
    {
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attr);
    }
};
} // namespace

qint64 HiddenLaunch::shellScript(const QByteArray &script, const QByteArray &logFile,
                                 QString *error)
{
    SpawnSetup s;
    int rc = posix_spawn_file_actions_addopen(&s.actions, 0, "/dev/null", O_RDONLY, 0);
    if (rc == 0)
        rc = posix_spawn_file_actions_addopen(&s.actions, 1, logFile.constData(),
                                              O_WRONLY | O_CREAT | O_APPEND | O_NOFOLLOW, 0600);
    // Actions run in the order they were added: 2 can only copy 1 once 1 is the log, and
    // everything from 3 up is closed last.
    if (rc == 0)
        rc = posix_spawn_file_actions_adddup2(&s.actions, 1, 2);
    if (rc == 0)
        rc = posix_spawn_file_actions_addclosefrom_np(&s.actions, 3);

    // Blocked and ignored signals are carried over into a new program, so the child gets an empty
    // mask and the default handling of these signals.
    sigset_t none, defaults;
    sigemptyset(&none);
    sigemptyset(&defaults);
    for (const int signo : {SIGINT, SIGTERM, SIGQUIT, SIGHUP, SIGPIPE, SIGCHLD})
        sigaddset(&defaults, signo);
    if (rc == 0)
        rc = posix_spawnattr_setsigmask(&s.attr, &none);
    if (rc == 0)
        rc = posix_spawnattr_setsigdefault(&s.attr, &defaults);
    // The mask and the default set stored above take effect only with their flags set here.
    if (rc == 0)
        rc = posix_spawnattr_setflags(&s.attr, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK |
                                                   POSIX_SPAWN_SETSIGDEF);
    pid_t pid = 0;
    if (rc == 0) {
        char sh[] = "/bin/sh";
        // argv wants writable character pointers, hence the local copy.
        QByteArray path = script;
        char *argv[] = {sh, path.data(), nullptr};
        rc = posix_spawn(&pid, sh, &s.actions, &s.attr, argv, environ);
    }
    // The posix_spawn functions return the error number instead of setting errno.
    if (rc != 0) {
        if (error)
            *error = QString::fromLocal8Bit(std::strerror(rc));
        return 0;
    }
    return pid;
}
