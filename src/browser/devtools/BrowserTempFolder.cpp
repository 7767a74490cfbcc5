#include "browser/devtools/BrowserTempFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QLatin1String Prefix("rz-browser-");

// A real folder of this user's right inside the temporary folder (never a link).
bool isOurFolder(const QString &path)
{
    struct stat st
    {
    };
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 && S_ISDIR(st.st_mode) &&
           st.st_uid == ::geteuid();
}

// "rz-browser-<pid>-XXXXXX" -> pid; 0 when the name is not ours.
pid_t ownerOf(const QString &name)
{
    if (!name.startsWith(Prefix))
        return 0;
    const QString rest = name.mid(Prefix.size());
    const qsizetype dash = rest.indexOf(QLatin1Char('-'));
    bool ok = false;
    const qint64 pid = rest.left(dash).toLongLong(&ok);
    return ok && dash > 0 && pid > 0 ? pid_t(pid) : 0;
}

} // namespace

bool BrowserTempFolder::create()
{
    remove();
    QByteArray pattern = QFile::encodeName(QDir::tempPath() + QLatin1Char('/') + Prefix +
                                           QString::number(::getpid()) + QLatin1String("-XXXXXX"));
    if (::mkdtemp(pattern.data()) == nullptr)
        return false;
    m_path = QFile::decodeName(pattern);
    return true;
}

void BrowserTempFolder::remove()
{
    if (!m_path.isEmpty() && isOurFolder(m_path))
        QDir(m_path).removeRecursively();
    m_path.clear();
}

int BrowserTempFolder::removeStale()
{
    const QDir temp(QDir::tempPath());
    int removed = 0;
    for (const QString &name : temp.entryList({Prefix + QLatin1Char('*')},
                                              QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot)) {
        const pid_t owner = ownerOf(name);
        if (owner == 0 || owner == ::getpid() || ::kill(owner, 0) == 0 || errno != ESRCH)
            continue; // not ours, or its gateway still runs (or may: not ours to judge)
        const QString path = temp.filePath(name);
        if (isOurFolder(path) && QDir(path).removeRecursively())
            ++removed;
    }
    return removed;
}
