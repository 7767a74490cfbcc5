#pragma once

#include <QByteArray>
#include <QString>
#include <functional>

// Files that hold what only the user running the gateway may read (settings with passwords, the
// message history, logs, uploads): files are mode 0600 and folders 0700 whatever the umask.
// Writing, narrowing and removing never follow a link, so a link planted in one of our folders
// cannot redirect any of them elsewhere; only a folder or database the owner replaced by a link
// as a whole is taken as the owner's choice.
class PrivateFiles
{
public:
    static constexpr unsigned kFileMode = 0600;
    static constexpr unsigned kFolderMode = 0700;

    // Creates folder and its missing parents, each made here 0700; an existing one keeps its
    // mode (tighten() narrows the ones known to be ours). False when it cannot be made or is
    // not a folder.
    static bool makeFolder(const QString &folder);

    // Appends bytes to path, creating the file 0600 when missing. A link at path is refused.
    // False when nothing could be written.
    static bool append(const QString &path, const QByteArray &bytes);

    // Writes path anew with bytes, creating it 0600 (an existing file is narrowed). A link at
    // path is refused. False when it could not be written whole.
    static bool replace(const QString &path, const QByteArray &bytes);

    // Creates path as an empty 0600 file when it is missing (before a library that uses its own
    // modes opens it) and tightens it when it exists; a link is left alone. False when it
    // cannot be created.
    static bool ensureFile(const QString &path);

    // File 0600, folder 0700, when path is one of this user's own; links and other kinds are
    // left alone. Missing paths are fine.
    static void tighten(const QString &path);
    // tighten() on folder and on everything below it, never entering a link.
    static void tightenTree(const QString &folder);

    // Removes the regular files of this user directly in folder whose names pass isOurs; links,
    // folders and foreign files stay. A folder that is itself a link is not entered. Answers
    // how many were removed.
    static int removeFiles(const QString &folder,
                           const std::function<bool(const QString &)> &isOurs);
};
