#pragma once

#include <QString>
#include <QStringList>

// The program's own command line (the options are ours; the description has none).
struct CommandLine
{
    QString appDir; // --app-dir DIR; empty: the executable's folder
    bool headless = false;
    bool terminalQr = true;  // --no-terminal-qr: headless mode draws no QR code on stderr
    bool supervised = false; // --supervised: a service manager restarts the program
    bool metrics = true;     // --no-metrics: no request counting and no /metrics
    bool help = false;
    bool version = false;
    QString error; // set when the line is not understood (exit code 2)

    // args without the program name.
    static CommandLine parse(const QStringList &args);
    static QString usage(const QString &program);
};
