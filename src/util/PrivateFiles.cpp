#include "util/PrivateFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace {
QByteArray native(const QString &path)
{
    return QFile::encodeName(path);
}

// The folder opened without following a link at its last component; -1 when it is not one.
int openFolder(const QString &folder)
{
    return ::open(native(folder).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

// fchmod on an open descriptor: the object checked is the object changed.
void tightenOpen(int fd, mode_t mode)
{
    struct stat st;
    if (::fstat(fd, &st) == 0 && st.st_uid == ::geteuid() && (st.st_mode & 07777) != mode)
        ::fchmod(fd, mode);
}

void tightenEntry(int parent, const char *name, int depth);

void tightenChildren(int folder, int depth)
{
    // Deep trees are not ours (the attachments folders are two levels deep).
    if (depth > 16)
        return;
    const int dupFd = ::dup(folder);
    if (dupFd < 0)
        return;
    std::unique_ptr<DIR, int (*)(DIR *)> dir(::fdopendir(dupFd), ::closedir);
    if (!dir) {
        ::close(dupFd);
        return;
    }
    while (const dirent *entry = ::readdir(dir.get())) {
        const QByteArray name(entry->d_name);
        if (name != "." && name != "..")
            tightenEntry(folder, entry->d_name, depth + 1);
    }
}

void tightenEntry(int parent, const char *name, int depth)
{
    // O_NOFOLLOW | O_NONBLOCK: a link is refused, a fifo does not block the start.
    const int fd = ::openat(parent, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return;
    struct stat st;
    if (::fstat(fd, &st) == 0) {
        if (S_ISDIR(st.st_mode)) {
            tightenOpen(fd, PrivateFiles::kFolderMode);
            tightenChildren(fd, depth);
        } else if (S_ISREG(st.st_mode)) {
            tightenOpen(fd, PrivateFiles::kFileMode);
        }
    }
    ::close(fd);
}
} // namespace

bool PrivateFiles::makeFolder(const QString &folder)
{
    const QString absolute = QDir::cleanPath(QDir(folder).absolutePath());
    const QStringList parts = absolute.split('/', Qt::SkipEmptyParts);
    QString path;
    for (const QString &part : parts) {
        path += '/' + part;
        // mkdir's mode is only narrowed by the umask: 0700 stays 0700 or less.
        if (::mkdir(native(path).constData(), kFolderMode) != 0 && errno != EEXIST)
            return false;
    }
    // An existing folder keeps its mode: it may be one the owner chose (a log folder on another
    // disk, a home folder); the known folders of the program are narrowed at start.
    return QFileInfo(absolute).isDir();
}

namespace {
// Opens with flags (plus no link, close on exec), narrows, writes everything; -1 on failure.
qsizetype writeWith(const QString &path, int flags, const QByteArray &bytes)
{
    const int fd = ::open(native(path).constData(), flags | O_CREAT | O_NOFOLLOW | O_CLOEXEC,
                          PrivateFiles::kFileMode);
    if (fd < 0)
        return -1;
    tightenOpen(fd, PrivateFiles::kFileMode); // a file made before this program kept its modes
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        done += n;
    }
    return ::close(fd) == 0 ? done : -1;
}
} // namespace

bool PrivateFiles::append(const QString &path, const QByteArray &bytes)
{
    const qsizetype done = writeWith(path, O_WRONLY | O_APPEND, bytes);
    return done > 0 || (done == 0 && bytes.isEmpty());
}

bool PrivateFiles::replace(const QString &path, const QByteArray &bytes)
{
    return writeWith(path, O_WRONLY | O_TRUNC, bytes) == bytes.size();
}

bool PrivateFiles::ensureFile(const QString &path)
{
    // A link the owner put there (a database on another disk) is left to the library.
    struct stat st;
    if (::lstat(native(path).constData(), &st) == 0 && S_ISLNK(st.st_mode))
        return true;
    const int fd = ::open(native(path).constData(),
                          O_RDONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, kFileMode);
    if (fd < 0)
        return false;
    tightenOpen(fd, kFileMode);
    ::close(fd);
    return true;
}

void PrivateFiles::tighten(const QString &path)
{
    const int fd = ::open(native(path).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return;
    struct stat st;
    if (::fstat(fd, &st) == 0 && (S_ISDIR(st.st_mode) || S_ISREG(st.st_mode)))
        tightenOpen(fd, S_ISDIR(st.st_mode) ? kFolderMode : kFileMode);
    ::close(fd);
}

void PrivateFiles::tightenTree(const QString &folder)
{
    const int fd = openFolder(folder);
    if (fd < 0) {
        tighten(folder); // a file, or nothing
        return;
    }
    tightenOpen(fd, kFolderMode);
    tightenChildren(fd, 0);
    ::close(fd);
}

int PrivateFiles::removeFiles(const QString &folder,
                              const std::function<bool(const QString &)> &isOurs)
{
    const int fd = openFolder(folder);
    if (fd < 0)
        return 0;
    std::unique_ptr<DIR, int (*)(DIR *)> dir(::fdopendir(fd), ::closedir);
    if (!dir) {
        ::close(fd);
        return 0;
    }
    int removed = 0;
    while (const dirent *entry = ::readdir(dir.get())) {
        struct stat st;
        // lstat relative to the opened folder: the entry itself, never what a link names.
        if (::fstatat(fd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        if (!S_ISREG(st.st_mode) || st.st_uid != ::geteuid() ||
            !isOurs(QFile::decodeName(entry->d_name)))
            continue;
        if (::unlinkat(fd, entry->d_name, 0) == 0)
            ++removed;
    }
    return removed;
}
