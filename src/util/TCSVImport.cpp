/*
 * Turns delimited text into records of a text table. Both import entries empty the table first,
 * then pass their lines to importLines, which makes columns from the first line and one record
 * from each later line. Header and data lines go through the same splitItems, with the separator
 * held in the object, so it has to be set before importing. A refusal at any line empties the
 * table again and ends the import.
 */
#include "util/TCSVImport.h"

#include "util/Cp1252.h"

#include <QFile>
#include <QStringDecoder>

namespace {
bool isQuote(QChar c)
{
    return c == '\'' || c == '"';
}

// Trim of blanks and control characters (everything up to U+0020) at both ends.
QString trimControls(const QString &item)
{
    qsizetype begin = 0;
    qsizetype end = item.size();
    while (begin < end && item[begin].unicode() <= ' ')
        ++begin;
    while (end > begin && item[end - 1].unicode() <= ' ')
        --end;
    return item.mid(begin, end - begin);
}

// A blank between every two adjacent separators, so an empty field becomes a blank item and is
// not dropped by the split. One pass: repeating the replacement until no pair is left would
// never end with a blank as separator.
QString blankEmptyFields(const QString &line, QChar separator)
{
    QString out;
    // At most one blank goes in before each character, so twice the length is always enough.
    out.reserve(line.size() * 2);
    for (qsizetype i = 0; i < line.size(); ++i) {
        // With ';' as separator, "a;;;b" gets a blank before the second and the third one and
        // becomes "a; ; ;b", which splits into four items.
        if (i > 0 && line[i] == separator && line[i - 1] == separator)
            out += ' ';
        out += line[i];
    }
    return out;
}

QString decodeFile(const QByteArray &bytes)
{
    if (const auto bom = QStringConverter::encodingForData(bytes)) {
        QStringDecoder decoder(*bom); // skips the mark itself
        return decoder.decode(bytes);
    }
    return Cp1252::decodeUtf8OrCp1252(bytes);
}
} // namespace

QStringList TCSVImport::splitItems(const QString &line, QChar separator, const QString &skipLeading)
{
    QStringList items;
    const qsizetype n = line.size();
    qsizetype pos = 0;
    QChar quote; // null while outside a quoted section
    while (pos < n) {
        while (pos < n && skipLeading.contains(line[pos]))
            ++pos;
        const qsizetype head = pos;
        for (; pos < n; ++pos) {
            const QChar c = line[pos];
            // Inside quotes only the same quote character counts; separators and the other quote
            // are plain text. With ';' as separator, x;'a;b' gives x and 'a;b', quotes included.
            // An unclosed quote runs to the end of the line.
            if (!quote.isNull()) {
                if (c == quote)
                    quote = QChar();
                continue;
            }
            if (isQuote(c))
                quote = c;
            else if (c == separator || c == '\r' || c == '\n')
                break;
        }
        if (pos > head)
            items.append(line.mid(head, pos - head));
        ++pos; // past the separator
    }
    return items;
}

QStringList TCSVImport::splitLines(const QString &text)
{
    QStringList lines;
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] != '\r' && text[i] != '\n')
            continue;
        lines.append(text.mid(start, i - start));
        // Steps over the LF of a CR LF pair, which would otherwise end a second, empty line.
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
            ++i;
        start = i + 1;
    }
    if (start < text.size())
        lines.append(text.mid(start));
    return lines;
}

bool TCSVImport::ImportarCSV_viaArquivo(const QString &PArquivo)
{
    m_registros.clear();
    QFile file(PArquivo);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray bytes = file.readAll();
    // readAll returns no error of its own, so a failed read shows only here.
    if (file.error() != QFileDevice::NoError)
        return false;
    return importLines(splitLines(decodeFile(bytes)));
}

bool TCSVImport::ImportarCSV_viaTexto(const QString &PConteudo)
{
    m_registros.clear();
    return importLines(splitLines(PConteudo));
}

bool TCSVImport::importLines(const QStringList &lines)
{
    // Text without a line, or a header that fails after some columns were added, ends here with an
    // empty table.
    if (lines.isEmpty() || !createColumns(lines.first())) {
        m_registros.clear();
        return false;
    }
    for (qsizetype i = 1; i < lines.size(); ++i) {
        if (!addRecord(lines[i])) {
            // A refused line leaves no partial result behind.
            m_registros.clear();
            return false;
        }
    }
    return true;
}

bool TCSVImport::createColumns(const QString &headerLine)
{
    // Blanks before a name are skipped, so "id; name" gives "id" and "name"; blanks after a name
    // stay part of it.
    const QStringList names = splitItems(headerLine, m_separador, QStringLiteral(" "));
    if (names.isEmpty())
        return false;
    for (const QString &name : names) {
        if (!m_registros.addColumn(name, kColumnSize))
            return false;
    }
    return true;
}

bool TCSVImport::addRecord(const QString &line)
{
    QStringList items = splitItems(blankEmptyFields(line, m_separador), m_separador, QString());
    // An empty data line has no items and so refuses the whole import, while a line holding just a
    // blank gives a record of empty values.
    if (items.isEmpty())
        return false;
    // Surplus items are cut off because appendRecord would refuse the record for having more
    // values than columns.
    if (items.size() > m_registros.columnCount())
        items.resize(m_registros.columnCount());
    // Trimming comes before appendRecord so that surrounding blanks don't count towards the
    // column's maximum length.
    for (QString &item : items)
        item = trimControls(item);
    return m_registros.appendRecord(items);
}
