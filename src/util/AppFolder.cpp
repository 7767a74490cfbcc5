/*
 * Works out the application folder on first use and keeps it in one mutex-guarded string, which a
 * setter may replace.
 */
#include "util/AppFolder.h"

#include <QCoreApplication>
#include <QDir>
#include <mutex>

namespace {
std::mutex g_mutex;
QString g_folder;
} // namespace

QString AppFolder::PastaAplicacao()
{
    std::lock_guard lock(g_mutex);
    if (g_folder.isEmpty()) {
        // Without a QCoreApplication the current directory stands in, and that choice is kept
        // until SetPastaAplicacao() replaces it.
        const QString exeDir = QCoreApplication::instance() ? QCoreApplication::applicationDirPath()
                                                            : QDir::currentPath();
        g_folder = QDir(exeDir).absolutePath() + '/';
    }
    return g_folder;
}

void AppFolder::SetPastaAplicacao(const QString &folder)
{
    QString path = QDir(folder).absolutePath();
    if (!path.endsWith('/'))
        path += '/';
    std::lock_guard lock(g_mutex);
    g_folder = path;
}

QString AppFolder::filePath(const QString &name)
{
    return PastaAplicacao() + name;
}
