#pragma once

#include <QByteArray>
#include <QList>

// The text of "reiniciar.sh", the script that restarts the program from outside after a logout:
// it ends the running process by its number (never by name: other instances on the machine
// must survive) and whatever is left of its browser, waits until they are gone, deletes the
// browser profile, starts the program again with the same command line and deletes itself.
// Every path and argument is raw bytes, quoted so that no character of it can change what the
// script runs.
struct RestartScript
{
    qint64 pid = 0;
    qint64 startTime = 0;        // of pid (clock ticks since boot): a reused number is never hit
    QByteArray browserTag;       // environment prefix carried by the browsers of pid
    QByteArray profileFolder;    // empty: nothing is deleted (the folder was refused)
    QByteArray program;          // absolute path of the executable
    QList<QByteArray> arguments; // without the program
    QByteArray workingFolder;    // where the program was started (relative options keep working)
    QByteArray outputFile;       // standard output and error of the new process
    QByteArray terminal;         // the old process's terminal, preferred while writable
    QByteArray scriptPath;       // deleted at the end
    int graceSeconds = 1;        // before the kill, so the logout's reply reaches its client
    int killAfterSeconds = 30;   // a process still there after SIGTERM gets SIGKILL
    int settleSeconds = 5;       // between the start and the deletion of the script

    QByteArray text() const;

    // 'text' for the shell: single quotes, each ' written as '\''.
    static QByteArray shellQuote(const QByteArray &text);
};
