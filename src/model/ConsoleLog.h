#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <functional>
#include <optional>

// The console log's settings, owned by the browser runtime settings ("Log Console" and
// "Log Console Active" in "Config.ini").
struct ConsoleLogSettings
{
    QString LogConsole;            // folder of the log files, ending with a path separator
    bool LogConsoleActive = false; // the log is off unless switched on
};

// The console log: one ASCII file per hour recording console answers and parsed payloads.
class ConsoleLog
{
public:
    // Where the settings come from; the browser runtime settings install this at start and
    // remove it (an empty function) when they go. Without a provider nothing is written.
    using SettingsProvider = std::function<ConsoleLogSettings()>;
    static void setSettingsProvider(SettingsProvider provider);
    static std::optional<ConsoleLogSettings> settings();
    // Whether a record written now would reach a file (lets callers skip costly formatting).
    static bool isActive();

    // The folder used when "Log Console" is empty: PastaAplicacao + "Log/".
    static QString defaultFolder();

    // folder + "ConsoleMessage" + "yymmdd_HH" + ".log".
    static QString fileName(const QString &folder, const QDateTime &when);
    // The bytes one WriteConsoleLog call appends, in 7-bit ASCII.
    static QByteArray record(const QString &text, const QString &header, const QDateTime &when);
};

// Appends one record to the console log when it is switched on. Never raises.
void WriteConsoleLog(const QString &text, const QString &header = QString()) noexcept;
