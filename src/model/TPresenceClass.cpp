/*
 * Builds a chat's presence from JSON, with the states held in the inherited list rather than in a
 * field of its own. Reading goes through mapMember, which takes "chatstates" itself and passes
 * names such as "id" on to the base. The table offers the same array under "chatstates" through a
 * getter.
 */
#include "model/TPresenceClass.h"

TPresenceClass::TPresenceClass() = default;

TPresenceClass::TPresenceClass(const QString &text)
{
    construct(text);
}

TPresenceClass::~TPresenceClass() = default;

const jsonmap::FieldTable<TPresenceClass> &TPresenceClass::fields()
{
    static const jsonmap::FieldTable<TPresenceClass> table{
        jsonmap::computed<TPresenceClass>(
            "chatstates",
            [](const TPresenceClass &o) { return jsonmap::objectArrayToJson(o.chatstates()); }),
        jsonmap::field("id", &TPresenceClass::id),
    };
    return table;
}

bool TPresenceClass::mapMember(const std::string &lowerName, const nlohmann::json &value, int depth)
{
    // "chatstates" fills the inherited result; a member "result" would only be replaced by
    // them, so it is ignored.
    if (lowerName == "chatstates") {
        jsonmap::readObjectArray(result, value, depth, "chatstates");
        return true;
    }
    if (lowerName == "result")
        return true;
    return TMappedClass::mapMember(lowerName, value, depth);
}
