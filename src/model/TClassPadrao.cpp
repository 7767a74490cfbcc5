/*
 * Turns a JSON answer into the fields of a response object and back. construct parses the text,
 * cuts some members out of an array "result", and mapJsonObject then hands each member to the
 * virtual mapMember, which derived classes extend with their own fields. TypeHeader follows from
 * the Name found on the way. Mapping errors are logged, not thrown, so a caller learns of them
 * from an empty JsonString.
 */
#include "model/TClassPadrao.h"

#include "model/ConsoleLog.h"
#include "model/JsonMapping.h"
#include "util/Helpers.h"

#include <algorithm>

using jsonmap::Json;
using jsonmap::OutJson;

namespace {

// Serves output only: mapMember picks up "name" by hand and does not read through this table.
const jsonmap::FieldTable<TClassPadrao> &fields()
{
    static const jsonmap::FieldTable<TClassPadrao> table{
        jsonmap::computed<TClassPadrao>(
            "JsonString", [](const TClassPadrao &o) { return o.JsonString.toStdString(); }),
        jsonmap::computed<TClassPadrao>("Name",
                                        [](const TClassPadrao &o) { return o.Name.toStdString(); }),
        jsonmap::computed<TClassPadrao>(
            "TypeHeader", [](const TClassPadrao &o) { return TypeHeaderName(o.TypeHeader); }),
        jsonmap::computed<TClassPadrao>("InjectWorking",
                                        [](const TClassPadrao &o) { return o.InjectWorking; }),
    };
    return table;
}

// Removes every member whose name matches one of the lower-cased names.
void eraseMembers(Json &object, std::initializer_list<std::string_view> lowerNames)
{
    // erase returns the next iterator, so only the other branch advances. A key "tcToken" is
    // compared as "tctoken", so a name passed in with capitals would never match.
    for (auto it = object.begin(); it != object.end();) {
        const std::string key = jsonmap::asciiLower(it.key());
        if (std::find(lowerNames.begin(), lowerNames.end(), key) != lowerNames.end())
            it = object.erase(it);
        else
            ++it;
    }
}

} // namespace

TClassPadrao::TClassPadrao(const QString &text)
{
    construct(text);
}

TClassPadrao::~TClassPadrao() = default;

// Called from the body of the most derived constructor, because there the virtual calls already
// reach that class's mapMember and className. From this base's constructor they would stop at the
// base versions.
void TClassPadrao::construct(const QString &text)
{
    std::optional<Json> parsed = jsonmap::parse(text);
    if (!parsed)
        return;
    InjectWorking = false;
    try {
        if (const Json *result = jsonmap::findMember(*parsed, "result");
            result && result->is_array())
            RemoveObjectsFromJson(*parsed);
        mapJsonObject(*parsed, 0);
        // Set after the mapping, so a throw leaves it empty. It is the full input, including the
        // members cut from the parsed copy.
        JsonString = text;
        // The 10 ms event-loop pause of the original is left out: pumping events here would let
        // another console line or the console's own shutdown run in the middle of routing.
        if (logsOwnText() && ConsoleLog::isActive()) {
            // A failed log write is caught here so that TypeHeader is still derived below.
            try {
                WriteConsoleLog(FormatJsonText(text), className());
            } catch (const std::exception &e) {
                logError(QString::fromUtf8(e.what()));
            }
        }
        TypeHeader = TypeHeaderFromName(Name);
    } catch (const std::exception &e) {
        logError(QString::fromUtf8(e.what()));
    } catch (...) {
        logError(QStringLiteral("erro desconhecido"));
    }
}

void TClassPadrao::RemoveObjectsFromJson(Json &json)
{
    try {
        for (auto member = json.begin(); member != json.end(); ++member) {
            if (!member->is_array() || jsonmap::asciiLower(member.key()) != "result")
                continue;
            for (Json &chat : *member) {
                if (!chat.is_object())
                    throw jsonmap::MappingError("elemento de \"result\" não é um objeto");
                eraseMembers(chat, {"tctoken"});
                for (auto messages = chat.begin(); messages != chat.end(); ++messages) {
                    if (!messages->is_array() || jsonmap::asciiLower(messages.key()) != "messages")
                        continue;
                    for (Json &message : *messages) {
                        if (!message.is_object())
                            throw jsonmap::MappingError("mensagem não é um objeto");
                        eraseMembers(message, {"mediadata", "chat"});
                    }
                }
            }
        }
    } catch (const std::exception &e) {
        // The error stops the cutting but not the mapping: with a bad second element, the first is
        // already stripped and the third keeps its members.
        logError(QString::fromUtf8(e.what()));
    }
}

void TClassPadrao::mapJsonObject(const Json &object, int depth)
{
    if (!object.is_object())
        throw jsonmap::MappingError(std::string("esperado um objeto JSON, recebido ") +
                                    object.type_name());
    // The outermost object is depth 0, and kMaxDepth itself is still accepted.
    if (depth > jsonmap::kMaxDepth)
        throw jsonmap::MappingError("JSON aninhado demais");
    // Members come in key order, not text order, and names without a field are dropped. With the
    // base mapMember, {"name":"a","Name":"b"} visits "Name" first, so Name ends as "a".
    for (auto member = object.begin(); member != object.end(); ++member)
        mapMember(jsonmap::asciiLower(member.key()), member.value(), depth);
}

bool TClassPadrao::mapMember(const std::string &lowerName, const Json &value, int depth)
{
    // Only "name" is read; the other base fields are the object's own bookkeeping.
    if (lowerName != "name")
        return false;
    // A null counts as handled but keeps the current Name.
    if (!value.is_null())
        Name = jsonmap::readText(value, "name");
    return true;
}

void TClassPadrao::writeMembers(OutJson &out) const
{
    fields().write(*this, out);
}

OutJson TClassPadrao::toJson() const
{
    OutJson out = OutJson::object();
    writeMembers(out);
    return out;
}

QString TClassPadrao::ToJsonString() const
{
    return QString::fromStdString(jsonmap::dumpCompact(toJson()));
}

void TClassPadrao::logError(const QString &message) const
{
    WriteConsoleLog(message, QStringLiteral("ERROR ") + className());
}
