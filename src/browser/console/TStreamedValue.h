#pragma once

#include <QFile>
#include <QString>
#include <memory>

// A long text value of a script (a file's content as a Base64 data URI, or a Base64 text a
// client sent), handed to the page in bounded pieces instead of as one whole string copied
// through every layer. A file's value is read and encoded only while it is handed over, so a
// send holds a piece of it at a time, never the whole file. The value is the one the command
// template receives: line breaks removed and ends trimmed, as WapiCatalogue::build fills it.
class TStreamedValue
{
public:
    // Pieces are at most this many characters (a multiple of 4: whole Base64 quanta).
    static constexpr qsizetype kPieceChars = 256 * 1024;

    TStreamedValue() = default;
    // A text held in memory (shared, not copied).
    static TStreamedValue fromText(const QString &text);
    // The data URI of a file: header (from DataUriPrefixForFile) followed by the file's
    // Base64 text without line breaks.
    static TStreamedValue fromFile(const QString &path, const QString &header);

    // The part written into the script itself: the trimmed, joined text for a text value that
    // is not plain, or the header of a file. A plain text streams all of itself.
    QString head() const;
    // True when the streamed part needs no escaping inside a double-quoted script string
    // (no quote, backslash, '<' or line break), so its pieces stand in the page as they are.
    bool plain() const;

    // Starts (again) from the beginning; false when a file cannot be opened.
    bool open();
    // The next piece (empty at the end). Throws std::runtime_error on a read error.
    QString next();
    // Every piece joined, from the beginning: what follows head() (for browsers that take
    // a script only whole).
    QString pieces();

private:
    QString m_text; // a text value (its trimmed, joined range is streamed)
    qsizetype m_begin = 0, m_end = 0, m_at = 0;
    QString m_path; // a file value
    QString m_header;
    std::shared_ptr<QFile> m_file;
    bool m_isFile = false;
};
