#pragma once

#include <QByteArray>
#include <QString>

// Starts a shell script that must outlive this process: in a session of its own (no terminal,
// no signal of ours reaches it), standard input from /dev/null, standard output and error
// appended to a log file, no descriptor of ours inherited (a listening socket would keep the
// port from the next process), default signal handling.
class HiddenLaunch
{
public:
    // Returns the script's process id, or 0 with *error set.
    static qint64 shellScript(const QByteArray &script, const QByteArray &logFile, QString *error);
};
