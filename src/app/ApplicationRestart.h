#pragma once

#include "app/RestartScript.h"

#include <QString>

// How the program comes back after a logout, once the engine has logged out and closed its
// browser. Detached (the default): "reiniciar.sh" in the application folder ends this process
// from outside, deletes the browser profile and starts the program again. Supervised (a service
// manager restarts the program: --supervised, or INVOCATION_ID as systemd sets it): a detached
// script would fight the manager, so this process waits for its browser to be gone, deletes the
// profile itself and exits with kSupervisedExitCode.
class ApplicationRestart
{
public:
    // EX_TEMPFAIL: "try again"; the systemd unit restarts on it.
    static constexpr int kSupervisedExitCode = 75;
    static inline const QString kScriptName = QStringLiteral("reiniciar.sh");
    static inline const QString kScriptLog = QStringLiteral("reiniciar.log");
    // Standard error of the restarted program when this one's was not a terminal.
    static inline const QString kOutputLog = QStringLiteral("servidor.log");

    struct Options
    {
        bool supervised = false;
        int graceMs = 1000;        // before this process goes: the logout's reply leaves first
        int killAfterSeconds = 30; // bound of every wait for a process to end
        int settleSeconds = 5;     // the script's wait before it deletes itself
    };
    static void setOptions(const Options &options);
    static Options options();
    // --supervised, or a service manager that says so through INVOCATION_ID.
    static bool supervisedFromEnvironment(bool flag);

    // Starts the restart of this process; false when it could not be started (the reason is
    // in the error log). UI thread.
    static bool restart();

    // The script restart() would write now: this process, its command line, its profile (left
    // out, with the reason in the error log, when it must not be deleted).
    static RestartScript scriptForThisProcess();
    // The profile folder to delete, resolved; empty (reason logged) when it is refused.
    static QString deletableProfile();

private:
    static bool restartDetached();
    static bool restartSupervised();
};
