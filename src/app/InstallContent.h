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
};
