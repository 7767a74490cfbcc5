#pragma once

#include "app/TErrorInfo.h"
#include "app/TErrorRepeats.h"
#include "app/TSenderInfo.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <condition_variable>
#include <exception>
#include <functional>
#include <mutex>

class QObject;

// The error log: one record per error in "LogsErro/LogErro_dd-mm-yyyy-hh-mm-ss.logErro"
// under the application folder, in Windows-1252 with CR LF line ends, readable by the owner
// only. Errors of the same second share a file. The same error again within a few seconds is
// counted, not written again (TErrorRepeats); the module keeps its one instance.
class TVexException
{
public:
    static inline const QString kSecaoLog = QStringLiteral("Configuracao Log");
    static inline const QString kChaveContato = QStringLiteral("Contato");
    static inline const QString kContatoPadrao =
        QStringLiteral("Contato: configure [Configuracao Log] Contato no Config.ini");

    // The module's instance, created on first use. Creating it routes failures to open a
    // protected password into this log as well.
    static TVexException &instance();

    // Writes one record for error raised while sender was at work. Never throws; a folder
    // or file that cannot be written loses the record silently.
    void VexException(const TSenderInfo &sender, const TErrorInfo &error) noexcept;
    // Writes the count of repeats whose window has ended. A thread of the log calls it while
    // a count is open; tests with their own clock call it themselves.
    void flushRepeats() noexcept;
    // Writes the open count whatever the time: the program's orderly end calls it.
    void closeRepeats() noexcept;

    // The lines of one record, without line ends: the banner when it starts a new file,
    // else the separator; then the body and the sender's section.
    static QStringList recordLines(bool newFile, const QString &contato, const QDateTime &when,
                                   const TSenderInfo &sender, const TErrorInfo &error);

    // Replaces the clock (the file name and the date line); null restores local time.
    static void setClockForTesting(std::function<QDateTime()> clock);

private:
    TVexException();
    void writeCount(const TErrorRepeats::Summary &count, const QDateTime &when,
                    const QString &contato);
    void startFlusher();
    void runFlusher();
    void stopFlusher() noexcept;

    std::mutex m_writeMutex; // records of several threads in the same second share a file
    TErrorRepeats m_repeats;
    bool m_flusherRunning = false;
    bool m_ending = false;   // set at exit: the thread writes nothing after it
    bool m_flushing = false; // the thread is writing a count
    std::condition_variable m_flushDone;
};

// What the rest of the program calls: forwards to the module's instance.
void LogException(const TSenderInfo &sender, const TErrorInfo &error) noexcept;
void LogException(const TSenderInfo &sender, const std::exception &error) noexcept;
void LogException(const QObject *sender, const std::exception &error) noexcept;
