#pragma once

// One fuzz input for EscapeScriptText, shared by the fuzzer and the regression tests: the
// escaped text always fits between the double quotes of a script string (every backslash starts
// one of the escapes written, no bare quote, no raw line break), and the string a script reads
// from it is the text with only the line-break rewriting applied: CR LF a new line, a lone LF or
// an HTML line break a blank and a new line, a lone CR dropped. Everything else, backslashes
// included, arrives as typed.
#include "util/Helpers.h"

#include <cstddef>
#include <cstdint>

namespace escapecheck {

// What a script reads from a string body, or a null QString when the body would end the string
// early or hold an escape we never write.
inline QString readScriptString(const QString &body)
{
    QString out;
    for (qsizetype i = 0; i < body.size(); ++i) {
        const QChar c = body[i];
        if (c == '"' || c == '\r' || c == '\n')
            return QString();
        if (c != '\\') {
            out += c;
            continue;
        }
        if (++i >= body.size())
            return QString();
        const QChar next = body[i];
        if (next != '\\' && next != '"' && next != 'n')
            return QString();
        out += next == 'n' ? QChar('\n') : next;
    }
    return out.isNull() ? QStringLiteral("") : out;
}

// The text a script should read: the line-break steps alone, on the text as typed.
inline QString expectedReading(QString text)
{
    const QChar crlf(0xD800); // a lone surrogate: never in text decoded from UTF-8
    text.replace(QLatin1String("\r\n"), QString(crlf));
    text.remove('\r');
    text.replace('\n', QLatin1String("<br>"));
    for (const char *br : {"<br>", "<br />", "<br/>"})
        text.replace(QLatin1String(br), QLatin1String(" \n"));
    text.replace(crlf, QChar('\n'));
    return text;
}

} // namespace escapecheck

// Null when EscapeScriptText behaved; otherwise what went wrong.
inline const char *checkEscapeScriptText(const uint8_t *data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    const QString read = escapecheck::readScriptString(EscapeScriptText(text));
    if (read.isNull())
        return "the escaped text does not fit inside a script string";
    if (read != escapecheck::expectedReading(text))
        return "a script reads another text than the one typed";
    return nullptr;
}
