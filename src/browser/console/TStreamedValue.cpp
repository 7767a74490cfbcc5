#include "browser/console/TStreamedValue.h"

#include "browser/console/WapiCatalogue.h"
#include "util/Helpers.h"

#include <stdexcept>

namespace {

bool isLineBreak(QChar c)
{
    return c == QLatin1Char('\r') || c == QLatin1Char('\n');
}

// Characters that EscapeScriptText would change, or that would end or escape a script string.
bool needsEscape(QChar c)
{
    return c == QLatin1Char('"') || c == QLatin1Char('\\') || c == QLatin1Char('<');
}

// Whole Base64 quanta: a piece of the file encodes on its own, padding only at the very end.
constexpr qsizetype kPieceBytes = TStreamedValue::kPieceChars / 4 * 3;

} // namespace

TStreamedValue TStreamedValue::fromText(const QString &text)
{
    TStreamedValue value;
    value.m_text = text;
    std::tie(value.m_begin, value.m_end) = TrimmedRange(text);
    value.m_at = value.m_begin;
    return value;
}

TStreamedValue TStreamedValue::fromFile(const QString &path, const QString &header)
{
    TStreamedValue value;
    value.m_isFile = true;
    value.m_path = path;
    value.m_header = WapiCatalogue::joinLines(header);
    return value;
}

QString TStreamedValue::head() const
{
    return m_isFile ? m_header : QString();
}

bool TStreamedValue::plain() const
{
    if (m_isFile)
        return true;
    for (qsizetype i = m_begin; i < m_end; ++i) {
        if (needsEscape(m_text.at(i)))
            return false;
    }
    return true;
}

bool TStreamedValue::open()
{
    m_at = m_begin;
    if (!m_isFile)
        return true;
    m_file = std::make_shared<QFile>(m_path);
    return m_file->open(QIODevice::ReadOnly);
}

QString TStreamedValue::next()
{
    if (m_isFile) {
        if (!m_file || !m_file->isOpen())
            return {};
        const QByteArray bytes = m_file->read(kPieceBytes);
        if (m_file->error() != QFileDevice::NoError)
            throw std::runtime_error("the file could not be read");
        return QString::fromLatin1(bytes.toBase64());
    }
    QString piece;
    piece.reserve(std::min(kPieceChars + 1, m_end - m_at));
    while (m_at < m_end && piece.size() < kPieceChars) {
        const QChar c = m_text.at(m_at++);
        if (!isLineBreak(c))
            piece += c;
    }
    // Never between the halves of a surrogate pair: each piece travels as its own text.
    if (!piece.isEmpty() && piece.back().isHighSurrogate() && m_at < m_end)
        piece += m_text.at(m_at++);
    return piece;
}

QString TStreamedValue::pieces()
{
    if (!m_isFile)
        return WapiCatalogue::joinLines(m_text.mid(m_begin, m_end - m_begin));
    if (!open())
        throw std::runtime_error("the file could not be opened");
    QString out;
    for (QString piece = next(); !piece.isEmpty(); piece = next())
        out += piece;
    return out;
}
