/*
 * Unwraps a console answer by turning "result", whatever its JSON type, into text and leaving
 * other members to the base class.
 */
#include "model/TResponseConsoleMessage.h"

#include "model/JsonMapping.h"

TResponseConsoleMessage::TResponseConsoleMessage() = default;

TResponseConsoleMessage::TResponseConsoleMessage(const QString &text)
{
    construct(text);
}

bool TResponseConsoleMessage::mapMember(const std::string &lowerName, const nlohmann::json &value,
                                        int depth)
{
    if (lowerName == "result") {
        // A null leaves the text as it was but still counts as handled, so the base never sees the
        // member.
        if (!value.is_null())
            result = jsonmap::readJsonText(value);
        return true;
    }
    return TClassPadraoString::mapMember(lowerName, value, depth);
}
