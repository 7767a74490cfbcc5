#include "browser/console/WapiCatalogue.h"

#include "util/EngineError.h"
#include "util/Helpers.h"
#include "util/SafeChatId.h"
#include "util/TEngineTexts.h"

#include <algorithm>

namespace WapiCatalogue {

namespace {

// Replaces every occurrence of tag (letter case ignored) in one pass over the text. Whether an
// occurrence sits inside a double-quoted script string is tracked on the way, so a raw value is
// escaped exactly where it would otherwise end the string it lands in. Inserted values are not
// scanned again, as with a plain replace.
void fillTag(QString &script, const QString &tag, const QString &value, Fill fill)
{
    const QString text = fill == Fill::Text ? EscapeScriptText(value) : value;
    const QString inString = fill == Fill::Text ? text : EscapeScriptText(value);
    QString out;
    out.reserve(script.size() + text.size());
    bool quoted = false;
    bool escaped = false;
    qsizetype i = 0;
    while (i < script.size()) {
        if (script.at(i) == QLatin1Char('<') &&
            QStringView(script).mid(i, tag.size()).compare(tag, Qt::CaseInsensitive) == 0) {
            out += quoted ? inString : text;
            i += tag.size();
            escaped = false;
            continue;
        }
        const QChar c = script.at(i);
        if (escaped)
            escaped = false;
        else if (quoted && c == QLatin1Char('\\'))
            escaped = true;
        else if (c == QLatin1Char('"'))
            quoted = !quoted;
        out += c;
        ++i;
    }
    script = out;
}

// Placeholders that receive a person's or chat's id, every one checked by the engine before
// (group ids are still only escaped: their operations take any text).
bool chatIdTag(const QString &tag)
{
    for (const char *name : {"<#MSG_PHONE#>", "<#MSG_PHONE_DEST#>"}) // SendContact's destination
        if (tag.compare(QLatin1String(name), Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

} // namespace

QString trimmed(const QString &value)
{
    return TrimBlanksAndControls(value);
}

QString fileNamePart(const QString &path)
{
    const qsizetype cut =
        std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
    return path.mid(cut + 1);
}

QString joinLines(const QString &text)
{
    QString joined = text;
    joined.remove(QLatin1Char('\r'));
    joined.remove(QLatin1Char('\n'));
    return joined;
}

bool standsInStrings(const QString &script, const QString &marker)
{
    bool quoted = false;
    bool escaped = false;
    bool found = false;
    for (qsizetype i = 0; i < script.size(); ++i) {
        if (QStringView(script).mid(i, marker.size()) == marker) {
            if (!quoted || escaped)
                return false;
            found = true;
            i += marker.size() - 1;
            continue;
        }
        const QChar c = script.at(i);
        if (escaped)
            escaped = false;
        else if (quoted && c == QLatin1Char('\\'))
            escaped = true;
        else if (c == QLatin1Char('"'))
            quoted = !quoted;
    }
    return found;
}

QString build(const Command &command, std::initializer_list<Arg> args)
{
    QString script = QString::fromUtf8(command.script);
    for (const Arg &arg : args) {
        // As ReplaceScriptTag: the angle brackets may be left out.
        QString tag = QString::fromLatin1(arg.tag);
        if (!tag.contains(QLatin1Char('<')))
            tag.prepend(QLatin1Char('<'));
        if (!tag.contains(QLatin1Char('>')))
            tag.append(QLatin1Char('>'));
        const QString value = trimmed(arg.value);
        // The last line of defence: a chat id that could change the script is never put in.
        // SendContact's MSG_PHONE is the shared contact card's number, any text.
        const bool contactCard =
            &command == &SendContact &&
            tag.compare(QLatin1String("<#MSG_PHONE#>"), Qt::CaseInsensitive) == 0;
        if (chatIdTag(tag) && !contactCard && !SafeChatId::isSafe(value))
            throw EngineError(EngineText(TXT_INVALID_NUMBER));
        fillTag(script, tag, value, arg.fill);
    }
    return script;
}

} // namespace WapiCatalogue
