#include "util/IniFile.h"

#include "util/Cp1252.h"

namespace {
bool headerName(const QString &line, QString *name)
{
    const QString t = line.trimmed();
    if (!t.startsWith('[') || !t.endsWith(']'))
        return false;
    *name = t.mid(1, t.size() - 2);
    return true;
}

bool isComment(const QString &line)
{
    const QString t = line.trimmed();
    return t.startsWith(';') || t.startsWith('#');
}
} // namespace

QString IniFile::unreadableReason(const QByteArray &bytes)
{
    if (bytes.startsWith(QByteArray("\xFF\xFE\0\0", 4)) ||
        bytes.startsWith(QByteArray("\0\0\xFE\xFF", 4)))
        return QStringLiteral("UTF-32 text");
    if (bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF"))
        return QStringLiteral("UTF-16 text");
    // Random bytes are control characters one time in nine, UTF-16 text without its mark is
    // half NULs; a text file with a stray one or two is far below the limit and still loads.
    qsizetype controls = 0;
    for (const char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        // Tab, line ends, form feed and the DOS end-of-file mark occur in real text files.
        if ((b < 0x20 && b != '\t' && b != '\n' && b != '\r' && b != '\f' && b != '\v' &&
             b != 0x1A) ||
            b == 0x7F)
            ++controls;
    }
    if (controls * 20 > bytes.size())
        return QStringLiteral("binary content");
    return {};
}

QString IniFile::normalized(const QString &name)
{
    return name.trimmed().toCaseFolded();
}

IniFile IniFile::fromBytes(const QByteArray &raw)
{
    QByteArray bytes = raw;
    if (bytes.startsWith("\xEF\xBB\xBF"))
        bytes.remove(0, 3);

    QString text = Cp1252::decodeMixed(bytes);

    IniFile ini;
    ini.m_newline = bytes.contains("\r\n") ? QByteArray("\r\n") : QByteArray("\n");
    ini.m_endsWithNewline = text.isEmpty() || text.endsWith('\n');
    text.replace("\r\n", "\n");
    QStringList lines = text.split('\n');
    if (ini.m_endsWithNewline && !lines.isEmpty())
        lines.removeLast();
    for (const QString &line : lines)
        ini.appendLine(line);
    return ini;
}

void IniFile::appendLine(const QString &text)
{
    Line line;
    line.text = text;
    // A line belongs to the section of the line before it until a header changes that.
    line.section = m_lines.empty() ? QString() : m_lines.back().section;
    QString name;
    if (headerName(text, &name)) {
        line.isHeader = true;
        line.section = normalized(name);
    } else if (!isComment(text)) {
        const qsizetype eq = text.indexOf('=');
        // A line starting with '=' gets no key, so findKey() and keys() pass it over.
        if (eq > 0)
            line.key = normalized(text.left(eq));
    }
    m_lines.push_back(line);
}

QByteArray IniFile::toBytes() const
{
    QByteArray out;
    for (size_t i = 0; i < m_lines.size(); ++i) {
        out += m_lines[i].text.toUtf8();
        if (i + 1 < m_lines.size() || m_endsWithNewline)
            out += m_newline;
    }
    return out;
}

int IniFile::findKey(const QString &section, const QString &key) const
{
    const QString s = normalized(section);
    const QString k = normalized(key);
    for (size_t i = 0; i < m_lines.size(); ++i) {
        const Line &l = m_lines[i];
        // Blank lines and comments have an empty key, so an empty name must be ruled out or it
        // would match them. The first of several equal keys wins.
        if (!l.isHeader && l.section == s && l.key == k && !k.isEmpty())
            return int(i);
    }
    return -1;
}

std::optional<QString> IniFile::value(const QString &section, const QString &key) const
{
    const int i = findKey(section, key);
    if (i < 0)
        return std::nullopt;
    const QString &text = m_lines[size_t(i)].text;
    // Only the first '=' separates: "a=b=c" gives "b=c".
    return text.mid(text.indexOf('=') + 1).trimmed();
}

QString IniFile::value(const QString &section, const QString &key, const QString &fallback) const
{
    return value(section, key).value_or(fallback);
}

int IniFile::lastLineOfSection(const QString &section) const
{
    // For the lines "[A]", "x=1", "", "[B]" the last line of A is index 2; stepping back over the
    // blank gives 1, so setValue() inserts at index 2, ahead of the blank. The result is -1 when
    // no line belongs to the section.
    const QString s = normalized(section);
    int last = -1;
    for (size_t i = 0; i < m_lines.size(); ++i) {
        if (m_lines[i].section == s)
            last = int(i);
    }
    // Keep blank lines that separate this section from the next one after the new key.
    while (last > 0 && m_lines[size_t(last)].text.trimmed().isEmpty() &&
           !m_lines[size_t(last)].isHeader)
        --last;
    return last;
}

void IniFile::setValue(const QString &section, const QString &key, const QString &value)
{
    // A line break would end the line early and let a value write keys of its own.
    for (const QString *part : {&section, &key, &value})
        if (part->contains('\n') || part->contains('\r'))
            throw std::invalid_argument("settings values cannot hold line breaks");
    Line line;
    line.text = key + '=' + value;
    line.section = normalized(section);
    line.key = normalized(key);

    const int existing = findKey(section, key);
    if (existing >= 0) {
        m_lines[size_t(existing)] = line;
        return;
    }
    const int last = lastLineOfSection(section);
    if (last >= 0) {
        m_lines.insert(m_lines.begin() + last + 1, line);
        return;
    }
    // A new section is set off from earlier text by a blank line.
    if (!m_lines.empty() && !m_lines.back().text.trimmed().isEmpty())
        appendLine(QString());
    appendLine('[' + section + ']');
    m_lines.push_back(line);
    m_endsWithNewline = true;
}

void IniFile::removeKey(const QString &section, const QString &key)
{
    const int i = findKey(section, key);
    if (i >= 0)
        m_lines.erase(m_lines.begin() + i);
}

bool IniFile::hasSection(const QString &section) const
{
    const QString s = normalized(section);
    for (const Line &l : m_lines)
        if (l.isHeader && l.section == s)
            return true;
    return false;
}

QStringList IniFile::sections() const
{
    QStringList out;
    for (const Line &l : m_lines) {
        // l.section is case-folded, so the name is taken from the text again to keep its spelling.
        QString name;
        if (l.isHeader && headerName(l.text, &name))
            out << name;
    }
    return out;
}

QStringList IniFile::keys(const QString &section) const
{
    const QString s = normalized(section);
    QStringList out;
    // The names are not trimmed: "Name =x" is listed as "Name ".
    for (const Line &l : m_lines)
        if (!l.isHeader && l.section == s && !l.key.isEmpty())
            out << l.text.left(l.text.indexOf('='));
    return out;
}
