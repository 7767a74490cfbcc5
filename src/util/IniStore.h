#pragma once

#include "util/IniFile.h"

#include <QDateTime>
#include <QString>
#include <functional>

// The one keeper of "Config.ini". Several parts of the program own sections of the same file;
// every access reads the file afresh and every change is a read-modify-write of the file under
// one process-wide lock, so no writer loses another's keys and sections nobody owns survive.
class IniStore
{
public:
    // PastaAplicacao + "Config.ini" unless a test named another file.
    static QString filePath();
    static void setFilePathForTesting(const QString &path); // empty restores the default

    // The file as it is on disk now; a missing file reads as empty. A file that is no settings
    // file at all (IniFile::unreadableReason) is moved aside to "Config.ini.ilegivel-<date>"
    // untouched, reported, and reads as empty too, so the program goes on with the defaults
    // instead of rewriting it.
    static IniFile read();
    // Runs change on the current content and writes the result back atomically, mode 0600.
    // Throws std::runtime_error when the file cannot be written.
    static void update(const std::function<void(IniFile &)> &change);

    // Receives the report of a file moved aside (besides standard error, where it always goes);
    // the error log installs one. Called with no lock of this class held.
    using Reporter = std::function<void(const QString &message)>;
    static void setUnreadableReporter(Reporter reporter);
    // The name a file moved aside at when (UTC) gets: "<file>.ilegivel-yyyymmdd-hhmmss", as
    // the webhook store names its own.
    static QString asideName(const QString &path, const QDateTime &when);

    // Typed reads with the Windows INI rules: an integer that is not a number reads as the
    // default, a boolean is true for any non-zero number.
    static QString readString(const QString &section, const QString &key,
                              const QString &fallback = {});
    static int readInteger(const QString &section, const QString &key, int fallback);
    static bool readBool(const QString &section, const QString &key, bool fallback);

    static void writeString(const QString &section, const QString &key, const QString &value);
    static void writeInteger(const QString &section, const QString &key, int value);
    static void writeBool(const QString &section, const QString &key, bool value); // 1 or 0

    static int toInteger(const QString &text, int fallback);
    static bool toBool(const QString &text, bool fallback);

private:
    static void writeChanged(const std::function<void(IniFile &)> &change, QString *report);
};
