/*
 * Decides whether a browser profile may be deleted, and deletes it. Paths are brought to their
 * canonical form first and then compared as text with the home and application folders. remove()
 * makes none of these checks itself, so call refusal() first and pass remove() what resolve()
 * returned.
 */
#include "app/BrowserProfileFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

QString BrowserProfileFolder::resolve(const QString &path)
{
    if (path.isEmpty())
        return {};
    QString existing = QDir::cleanPath(QDir(path).absolutePath());
    QString rest;
    // Climb to the deepest part that exists and resolve that; a missing tail cannot be a link.
    while (!QFileInfo::exists(existing) && existing != QLatin1String("/")) {
        // With only "/app" existing, "/app/cache/x" makes rest grow from "x" to "cache/x" while
        // existing climbs to "/app".
        rest = QFileInfo(existing).fileName() + (rest.isEmpty() ? QString() : '/' + rest);
        existing = QFileInfo(existing).path();
    }
    QString canonical = QFileInfo(existing).canonicalFilePath();
    if (canonical.isEmpty())
        canonical = existing;
    if (rest.isEmpty())
        return canonical;
    return QDir::cleanPath(canonical + '/' + rest);
}

namespace {
// Whether inner lies strictly inside outer (both resolved).
bool strictlyInside(const QString &inner, const QString &outer)
{
    // The closing slash keeps siblings apart: neither "/app2/x" nor "/app" itself starts with
    // "/app/".
    const QString prefix = outer.endsWith('/') ? outer : outer + '/';
    return inner.size() > prefix.size() && inner.startsWith(prefix);
}
} // namespace

QString BrowserProfileFolder::refusal(const QString &profile, const QString &appFolder,
                                      const QString &home)
{
    if (profile.trimmed().isEmpty())
        return QStringLiteral("o perfil do navegador não está definido");
    const QString target = resolve(profile);
    const QString app = resolve(appFolder);
    const QString homeDir = resolve(home);
    if (target == QLatin1String("/"))
        return QStringLiteral("o perfil do navegador %1 é a raiz do sistema").arg(profile);
    if (!homeDir.isEmpty() && (target == homeDir || strictlyInside(homeDir, target)))
        return QStringLiteral("o perfil do navegador %1 é a pasta pessoal %2 ou a contém")
            .arg(profile, homeDir);
    if (app.isEmpty() || !strictlyInside(target, app))
        return QStringLiteral("o perfil do navegador %1 (%2) fica fora da pasta da aplicação %3")
            .arg(profile, target, app);
    return {};
}

bool BrowserProfileFolder::remove(const QString &resolvedProfile)
{
    const QFileInfo info(resolvedProfile);
    // exists() follows links and is false for a dangling one, hence the second test. A path with
    // nothing there counts as deleted.
    if (!info.exists() && !info.isSymLink())
        return true;
    // A link is removed as a file, so the folder it points at is left alone.
    if (info.isDir() && !info.isSymLink())
        return QDir(resolvedProfile).removeRecursively();
    return QFile::remove(resolvedProfile);
}
