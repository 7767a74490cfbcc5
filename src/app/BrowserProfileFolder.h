#pragma once

#include <QString>

// The browser profile ("Path Defines"/"Cache") as the restart deletes it. A setting that points
// at the root, the home folder (or above it), or anywhere outside the application folder is
// never deleted, whatever the links along the way say.
class BrowserProfileFolder
{
public:
    // The folder with every symbolic link resolved (the part that does not exist yet is kept
    // as written), so the checks see where a deletion would really land.
    static QString resolve(const QString &path);

    // Why profile must not be deleted; empty when it may. All three are resolved first.
    static QString refusal(const QString &profile, const QString &appFolder, const QString &home);

    // Deletes the resolved folder; false when something could not be removed.
    static bool remove(const QString &resolvedProfile);
};
