#pragma once

#include <QString>
#include <QStringList>

// The installation content shipped beside the executable (status pictures, static root, page
// templates, the attachments folder). --app-dir folders get a copy of what they lack.
class InstallContent
{
public:
    static QStringList entries(); // "Imags", "www", "assets", "RAdivovAnexos"

    // Creates target and copies every shipped file from source that target lacks; existing
    // files are never overwritten. Throws std::runtime_error naming the path that failed.
    static void copyMissing(const QString &source, const QString &target);

    // The page script shipped in source ("js.abr") goes to target when target has none or an
    // older one (Version_JS compared as the loader compares versions); the older copy is kept
    // as "js.abr.<its version>". A newer or equal copy in target stays. A shipped file that is
    // no whole page script replaces nothing. Answers what was done in one line (empty when
    // nothing was); throws std::runtime_error naming the path that failed.
    static QString updatePageScript(const QString &source, const QString &target);
};
