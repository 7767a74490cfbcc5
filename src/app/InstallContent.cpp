/*
 * Fills a folder with the shipped content it lacks. copyMissing() goes through entries(), and
 * copyTree() mirrors each folder file by file, so running it again adds only what is absent by
 * then. A failure throws and leaves what was already copied in place.
 */
#include "app/InstallContent.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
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
        // With from "/opt/x/www" and to "/data/www", the source "/opt/x/www/css/a.css" goes to
        // "/data/www/css/a.css".
        const QString target = to + '/' + QDir(from).relativeFilePath(source);
        if (it.fileInfo().isDir()) {
            makeFolder(target);
        } else if (!QFileInfo::exists(target) && !QFileInfo(target).isSymLink()) {
            // A dangling link at the target does not count as existing, so the condition also asks
            // for links and leaves them as they are.
            if (!QFile::copy(source, target))
                fail(QStringLiteral("cannot copy installation file"), target);
        }
    }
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
