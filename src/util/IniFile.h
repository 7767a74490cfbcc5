#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

// An INI document in the Windows layout ("[Section]" and "key=value" lines) that keeps every
// line it does not change byte for byte: comments, blank lines, unknown sections and the
// spelling of keys. Section and key names match case-insensitively and ignoring surrounding
// blanks, as Windows does; a key that is written gets exactly the spelling it is written with
// (some keys carry trailing blanks).
class IniFile
{
public:
    // Text is UTF-8; bytes that are not valid UTF-8 (a file saved on Windows) are read as
    // Windows-1252, each on its own, so one stray byte leaves the UTF-8 letters of the rest
    // intact. A leading UTF-8 byte order mark is dropped.
    static IniFile fromBytes(const QByteArray &bytes);
    // Why bytes cannot be a settings file in the layout above (empty when they can): UTF-16 or
    // UTF-32 text (by its byte order mark), or binary content: control characters (NUL and
    // the others text files do not use) in more than 5% of the bytes. Text in UTF-8 or
    // Windows-1252 always can, even with a stray control character or two.
    static QString unreadableReason(const QByteArray &bytes);
    QByteArray toBytes() const;

    std::optional<QString> value(const QString &section, const QString &key) const;
    QString value(const QString &section, const QString &key, const QString &fallback) const;
    void setValue(const QString &section, const QString &key, const QString &value);
    void removeKey(const QString &section, const QString &key);

    bool hasSection(const QString &section) const;
    QStringList sections() const;
    // Key names of a section as spelled in the file, in file order.
    QStringList keys(const QString &section) const;

private:
    struct Line
    {
        QString text;
        QString section; // section the line belongs to ("" before the first header)
        QString key;     // set for key lines
        bool isHeader = false;
    };

    static QString normalized(const QString &name);
    int findKey(const QString &section, const QString &key) const;
    int lastLineOfSection(const QString &section) const;
    void appendLine(const QString &text);

    std::vector<Line> m_lines;
    QByteArray m_newline = "\n";
    bool m_endsWithNewline = true;
};
