#include "rest/api/PageFiles.h"

#include "util/AppFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

namespace {

// The entry of folder named like segment: the exact name first, else the first in any case.
QString matchEntry(const QDir &folder, const QString &segment)
{
    if (QFileInfo::exists(folder.filePath(segment)))
        return segment;
    const QStringList names =
        folder.entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
    for (const QString &name : names)
        if (name.compare(segment, Qt::CaseInsensitive) == 0)
            return name;
    return {};
}

} // namespace

QString PageFiles::resolve(const QString &relative)
{
    static const QRegularExpression separators(QStringLiteral("[\\\\/]"));
    QDir folder(AppFolder::PastaAplicacao());
    QString path;
    const QStringList segments = relative.split(separators, Qt::SkipEmptyParts);
    for (const QString &segment : segments) {
        if (segment == QLatin1String("."))
            continue;
        // The names are the program's own; climbing out of the folder is never meant.
        if (segment == QLatin1String(".."))
            return {};
        const QString name = matchEntry(folder, segment);
        if (name.isEmpty())
            return {};
        path = folder.filePath(name);
        folder.setPath(path);
    }
    return path;
}

std::optional<QString> PageFiles::read(const QString &relative)
{
    const QString path = resolve(relative);
    if (path.isEmpty() || !QFileInfo(path).isFile())
        return std::nullopt;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return std::nullopt;
    if (bytes.startsWith("\xEF\xBB\xBF"))
        bytes.remove(0, 3);
    return QString::fromUtf8(bytes);
}
