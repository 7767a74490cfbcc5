#include "util/IniStore.h"

#include "util/AppFolder.h"
#include "util/PrivateFiles.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QSet>
#include <cstdio>
#include <mutex>
#include <optional>
#include <stdexcept>

namespace {
std::recursive_mutex g_mutex;
QString g_testPath;
IniStore::Reporter g_reporter;
QSet<QString> g_stuck; // unreadable files that could not be moved, reported once each

// Moves an unreadable file out of the way (keeping it for its owner to look at) and answers
// what to report. One that cannot be moved stays, unused and never rewritten, and is reported
// once.
QString setAside(const QString &path, const QString &reason)
{
    const QString aside = IniStore::asideName(path, QDateTime::currentDateTimeUtc());
    QString target = aside;
    for (int n = 2; QFileInfo::exists(target) || QFileInfo(target).isSymLink(); ++n)
        target = aside + '-' + QString::number(n);
    if (!QFile::rename(path, target)) {
        if (g_stuck.contains(path))
            return {};
        g_stuck.insert(path);
        return QStringLiteral("%1 is unreadable (%2) and cannot be moved aside; it is not used")
            .arg(path, reason);
    }
    PrivateFiles::tighten(target); // it may hold passwords
    return QStringLiteral("%1 is unreadable (%2): kept as %3; starting with the default settings")
        .arg(QFileInfo(path).fileName(), reason, QFileInfo(target).fileName());
}

// The file's bytes (nullopt when there is none, or it was unreadable and went aside) and
// what to report about it.
std::optional<QByteArray> readBytes(const QString &path, QString *report, bool *unusable)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray bytes = file.readAll();
    file.close();
    const QString reason = IniFile::unreadableReason(bytes);
    if (reason.isEmpty())
        return bytes;
    *report = setAside(path, reason);
    *unusable = QFileInfo::exists(path); // still there: never written over
    return std::nullopt;
}

void deliver(const QString &report)
{
    if (report.isEmpty())
        return;
    std::fprintf(stderr, "revivari-zirizavu: %s\n", report.toLocal8Bit().constData());
    IniStore::Reporter reporter;
    {
        std::lock_guard lock(g_mutex);
        reporter = g_reporter;
    }
    if (reporter)
        reporter(report);
}
} // namespace

QString IniStore::asideName(const QString &path, const QDateTime &when)
{
    return path + QStringLiteral(".ilegivel-") + when.toString(QStringLiteral("yyyyMMdd-HHmmss"));
}

void IniStore::setUnreadableReporter(Reporter reporter)
{
    std::lock_guard lock(g_mutex);
    g_reporter = std::move(reporter);
}

QString IniStore::filePath()
{
    std::lock_guard lock(g_mutex);
    return g_testPath.isEmpty() ? AppFolder::filePath("Config.ini") : g_testPath;
}

void IniStore::setFilePathForTesting(const QString &path)
{
    std::lock_guard lock(g_mutex);
    g_testPath = path;
}

IniFile IniStore::read()
{
    QString report;
    IniFile ini;
    {
        std::lock_guard lock(g_mutex);
        bool unusable = false;
        ini = IniFile::fromBytes(readBytes(filePath(), &report, &unusable).value_or(QByteArray()));
    }
    deliver(report);
    return ini;
}

void IniStore::update(const std::function<void(IniFile &)> &change)
{
    QString report;
    try {
        writeChanged(change, &report);
    } catch (...) {
        deliver(report);
        throw;
    }
    deliver(report);
}

void IniStore::writeChanged(const std::function<void(IniFile &)> &change, QString *report)
{
    std::lock_guard lock(g_mutex);
    const QString path = filePath();
    bool unusable = false;
    const std::optional<QByteArray> onDisk = readBytes(path, report, &unusable);
    if (unusable)
        throw std::runtime_error("cannot write " + path.toStdString() +
                                 ": an unreadable file is in the way");
    IniFile ini = IniFile::fromBytes(onDisk.value_or(QByteArray()));
    change(ini);
    const QByteArray bytes = ini.toBytes();
    // The same bytes again: no write (a start that changes nothing costs no disk flush).
    if (onDisk && *onDisk == bytes)
        return;
    QSaveFile file(path);
    // Owner only before a byte is written, whatever the umask or the old file's mode.
    if (!file.open(QIODevice::WriteOnly) ||
        !file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner) ||
        file.write(bytes) < 0 || !file.commit())
        throw std::runtime_error("cannot write " + path.toStdString() + ": " +
                                 file.errorString().toStdString());
}

QString IniStore::readString(const QString &section, const QString &key, const QString &fallback)
{
    return read().value(section, key, fallback);
}

int IniStore::toInteger(const QString &text, int fallback)
{
    bool ok = false;
    const QString t = text.trimmed();
    int v = t.toInt(&ok, 10);
    // Hexadecimal is tried only after decimal fails: "0x1F" and "$1F" both give 31. "12abc" and
    // numbers beyond the range of int give the fallback.
    if (!ok && (t.startsWith("0x") || t.startsWith("0X") || t.startsWith('$')))
        v = t.mid(t.startsWith('$') ? 1 : 2).toInt(&ok, 16);
    return ok ? v : fallback;
}

bool IniStore::toBool(const QString &text, bool fallback)
{
    bool ok = false;
    // Decimal only: "-1" is true, while "true" and "0x1" give the fallback.
    const int v = text.trimmed().toInt(&ok, 10);
    return ok ? v != 0 : fallback;
}

int IniStore::readInteger(const QString &section, const QString &key, int fallback)
{
    const auto v = read().value(section, key);
    return v ? toInteger(*v, fallback) : fallback;
}

bool IniStore::readBool(const QString &section, const QString &key, bool fallback)
{
    const auto v = read().value(section, key);
    return v ? toBool(*v, fallback) : fallback;
}

void IniStore::writeString(const QString &section, const QString &key, const QString &value)
{
    update([&](IniFile &ini) { ini.setValue(section, key, value); });
}

void IniStore::writeInteger(const QString &section, const QString &key, int value)
{
    writeString(section, key, QString::number(value));
}

void IniStore::writeBool(const QString &section, const QString &key, bool value)
{
    writeString(section, key, value ? "1" : "0");
}
