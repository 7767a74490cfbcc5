#include "app/InstallContent.h"

#include "browser/console/RAdivovJS.h"
#include "browser/console/TUrlIndy.h"
#include "util/Helpers.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>
#include <stdexcept>

namespace {
[[noreturn]] void fail(const QString &what, const QString &path)
{
    throw std::runtime_error(
        QStringLiteral("%1: %2").arg(what, QDir::toNativeSeparators(path)).toStdString());
}

void makeFolder(const QString &path)
{
    if (!QDir().mkpath(path))
        fail(QStringLiteral("cannot create folder"), path);
}

void copyTree(const QString &from, const QString &to)
{
    makeFolder(to);
    QDirIterator it(from, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot | QDir::NoSymLinks,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString source = it.next();
        const QString target = to + '/' + QDir(from).relativeFilePath(source);
        if (it.fileInfo().isDir()) {
            makeFolder(target);
        } else if (!QFileInfo::exists(target) && !QFileInfo(target).isSymLink()) {
            if (!QFile::copy(source, target))
                fail(QStringLiteral("cannot copy installation file"), target);
        }
    }
}
QByteArray readScript(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() > TUrlIndy::kMaxBodyBytes)
        return {};
    return file.readAll();
}

// "js.abr.<version>", with anything but letters, digits, '.', '-' and '_' left out.
QString keptName(const QString &script, const QString &version)
{
    static const QRegularExpression unsafe(QStringLiteral("[^0-9A-Za-z._-]"));
    QString safe = QString(version).remove(unsafe);
    if (safe.isEmpty() || safe.startsWith('.'))
        safe = QStringLiteral("anterior");
    return script + '.' + safe;
}

void writeScript(const QString &path, const QByteArray &bytes)
{
    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size() || !out.commit())
        fail(QStringLiteral("cannot write the page script"), path);
}
} // namespace

QStringList InstallContent::entries()
{
    return {QStringLiteral("Imags"), QStringLiteral("www"), QStringLiteral("assets"),
            QStringLiteral("RAdivovAnexos")};
}

void InstallContent::copyMissing(const QString &source, const QString &target)
{
    makeFolder(target);
    const QDir from(source);
    // Both paths are resolved, so the same folder reached through a link is recognised too. The
    // target has to exist by now, because canonicalPath() is empty for a missing folder.
    if (from.canonicalPath() == QDir(target).canonicalPath())
        return;
    for (const QString &entry : entries()) {
        if (QFileInfo(from.filePath(entry)).isDir())
            copyTree(from.filePath(entry), QDir(target).filePath(entry));
    }
}

QString InstallContent::updatePageScript(const QString &source, const QString &target)
{
    const QString shipped = QDir(source).filePath(QStringLiteral("js.abr"));
    const QString local = QDir(target).filePath(QStringLiteral("js.abr"));
    if (QDir(source).canonicalPath() == QDir(target).canonicalPath() || !QFile::exists(shipped))
        return {};
    const QByteArray bytes = readScript(shipped);
    const auto offered = RAdivovJS::wholeScriptHeader(bytes);
    if (!offered)
        return QStringLiteral("the shipped page script %1 is no whole page script; kept %2")
            .arg(QDir::toNativeSeparators(shipped), QDir::toNativeSeparators(local));
    if (!QFileInfo::exists(local) && !QFileInfo(local).isSymLink()) {
        writeScript(local, bytes);
        return QStringLiteral("page script %1 installed").arg(offered->Version_JS);
    }
    const QString present =
        RAdivovJS::headerOf(readScript(local)).value_or(RAdivovJSDefine{}).Version_JS.trimmed();
    // The operator's copy stays unless it is older than the one this release brings.
    if (!present.isEmpty() && IsVersionAtLeast(offered->Version_JS, present))
        return {};
    const QString kept = keptName(local, present);
    if (QFileInfo::exists(kept) && !QFile::remove(kept))
        fail(QStringLiteral("cannot replace"), kept);
    if (!QFile::rename(local, kept))
        fail(QStringLiteral("cannot keep the older page script as"), kept);
    writeScript(local, bytes);
    return QStringLiteral("page script %1 replaces %2 (kept as %3)")
        .arg(offered->Version_JS, present.isEmpty() ? QStringLiteral("an unreadable one") : present,
             QDir::toNativeSeparators(kept));
}
