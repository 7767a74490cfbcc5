#pragma once

#include <QString>
#include <optional>

// The page templates and scripts shipped in the application folder. Their names are written
// Windows style (".\assets\pages\master.html", ".\Assets\js\...") with both spellings of the
// folder; on a case-sensitive file system each part of the name is matched without regard to
// case when no exact match exists, so the one shipped "assets" folder serves both.
class PageFiles
{
public:
    // The file on disk for a name relative to the application folder; empty when there is none.
    static QString resolve(const QString &relative);
    // The file's text (UTF-8, a leading byte-order mark dropped); nullopt when it is missing or
    // cannot be read.
    static std::optional<QString> read(const QString &relative);
};
