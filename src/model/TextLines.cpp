/*
 * Turns text into lines and back, and runs replacements over the joined form so that a pattern can
 * span a line break or introduce one.
 */
#include "model/TextLines.h"

namespace TextLines {

QStringList split(const QString &text)
{
    QStringList lines;
    const qsizetype size = text.size();
    qsizetype i = 0;
    while (i < size) {
        const qsizetype start = i;
        while (i < size && text.at(i) != QLatin1Char('\r') && text.at(i) != QLatin1Char('\n'))
            ++i;
        lines << text.mid(start, i - start);
        // CR is tested before LF, so CR LF is consumed as one break while LF CR counts as two:
        // "a\n\rb" gives "a", "" and "b".
        if (i < size && text.at(i) == QLatin1Char('\r'))
            ++i;
        if (i < size && text.at(i) == QLatin1Char('\n'))
            ++i;
    }
    return lines;
}

QString join(const QStringList &lines)
{
    QString text;
    for (const QString &line : lines)
        text += line + QStringLiteral("\r\n");
    return text;
}

QStringList replaceAll(QStringList lines,
                       std::initializer_list<std::pair<const char *, const char *>> steps)
{
    for (const auto &[before, after] : steps)
        lines = split(join(lines).replace(QLatin1String(before), QLatin1String(after)));
    return lines;
}

} // namespace TextLines
