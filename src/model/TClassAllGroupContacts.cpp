/*
 * Reads a group members answer, keeps only its "result" as text, and writes that text back as JSON
 * on demand.
 */
#include "model/TClassAllGroupContacts.h"

#include "model/ConsoleLog.h"
#include "model/JsonMapping.h"
#include "util/Helpers.h"

TClassAllGroupContacts::TClassAllGroupContacts(const QString &text)
{
    const std::optional<jsonmap::Json> parsed = jsonmap::parse(text);
    // A text that is not JSON leaves result empty and logs nothing here.
    if (!parsed)
        return;
    try {
        if (!parsed->is_object())
            throw jsonmap::MappingError(std::string("esperado um objeto JSON, recebido ") +
                                        parsed->type_name());
        // Both {"result":[1]} and {"result":"[1]"} store [1]; a null keeps result empty.
        if (const jsonmap::Json *value = jsonmap::findMember(*parsed, "result");
            value && !value->is_null())
            result = jsonmap::readJsonText(*value);
        if (ConsoleLog::isActive())
            WriteConsoleLog(FormatJsonText(text), className());
    } catch (const std::exception &e) {
        WriteConsoleLog(QString::fromUtf8(e.what()), QStringLiteral("ERROR ") + className());
    }
}

// Gives an object even for a bad text, so a caller has to look at result, not at the pointer.
std::unique_ptr<TClassAllGroupContacts> TClassAllGroupContacts::FromJsonString(const QString &text)
{
    return std::make_unique<TClassAllGroupContacts>(text);
}

QString TClassAllGroupContacts::ToJsonString() const
{
    jsonmap::OutJson out = jsonmap::OutJson::object();
    out["result"] = jsonmap::textToJson(result);
    return QString::fromStdString(jsonmap::dumpCompact(out));
}
