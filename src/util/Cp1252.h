#pragma once

#include <QByteArray>
#include <QString>

// The Windows 8-bit code page (Windows-1252) that the log files are written in and that
// settings files written on Windows may be encoded in. Qt has no built-in codec for it.
class Cp1252
{
public:
    // Characters outside the code page become '?'.
    static QByteArray encode(const QString &text);
    static QString decode(const QByteArray &bytes);
    // Text of a file without byte-order mark: UTF-8 when the bytes are valid UTF-8, else this
    // code page (a file written on Windows).
    static QString decodeUtf8OrCp1252(const QByteArray &bytes);
    // Each well-formed UTF-8 sequence as UTF-8, every other byte in this code page: a file
    // saved as UTF-8 and later touched by a Windows editor (or the other way round) keeps the
    // letters of both parts.
    static QString decodeMixed(const QByteArray &bytes);
};
