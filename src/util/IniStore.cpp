/*
 * Reads and changes one settings file, reading it again on every access instead of caching it.
 * Reads parse the file and pick a value; writes pass through update(), which parses, applies a
 * change and replaces the file only when the bytes differ. Both run under g_mutex, which
 * serialises the threads of this process.
 */
#include "util/IniStore.h"

#include "util/AppFolder.h"

#include <QFile>
#include <QSaveFile>
#include <mutex>
#include <optional>
#include <stdexcept>

namespace {
// Recursive because read() and update() call filePath() while holding it, and a change passed to
// update() may read the store.
std::recursive_mutex g_mutex;
QString g_testPath;

IniFile readUnlocked(const QString &path, std::optional<QByteArray> *raw = nullptr)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return IniFile::fromBytes({});
    const QByteArray bytes = file.readAll();
    // Stays unset when the file cannot be opened, which lets update() tell a missing file from an
    // empty one.
    if (raw)
        *raw = bytes;
    return IniFile::fromBytes(bytes);
}
} // namespace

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
    std::lock_guard lock(g_mutex);
    return readUnlocked(filePath());
}

void IniStore::update(const std::function<void(IniFile &)> &change)
{
    std::lock_guard lock(g_mutex);
    const QString path = filePath();
    std::optional<QByteArray> onDisk;
    IniFile ini = readUnlocked(path, &onDisk);
    // If this throws, the file is left as it was.
    change(ini);
    const QByteArray bytes = ini.toBytes();
    // The same bytes again: no write (a start that changes nothing costs no disk flush).
    if (onDisk && *onDisk == bytes)
        return;
    // Writes to a temporary file that commit() renames over path, so a failed write leaves the old
    // content.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) < 0 || !file.commit())
        throw std::runtime_error("cannot write " + path.toStdString() + ": "
                                 + file.errorString().toStdString());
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
