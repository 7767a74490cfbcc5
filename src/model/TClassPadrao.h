#pragma once

#include "model/TResponseObject.h"
#include "model/TTypeHeader.h"

#include <nlohmann/json_fwd.hpp>

#include <QString>

// Base of the response classes built from the page script's JSON answers.
//
// Every class has two constructors: the default one builds a plain object, as the mapping
// creates for nested members and array elements; the one taking a text builds the object from
// its own JSON text (pre-created children, the base construction below, then the class's own
// post-processing). A text that is not JSON leaves the defaults; a member whose type does not
// fit its field is logged and leaves the fields filled so far with an empty JsonString.
class TClassPadrao : public TResponseObject
{
public:
    QString JsonString;               // the text, when the mapping succeeded
    QString Name;                     // JSON member "name"
    TTypeHeader TypeHeader = Th_None; // derived from Name after the mapping
    bool InjectWorking = false;       // set by a consumer that took the object in hand

    TClassPadrao() = default;
    explicit TClassPadrao(const QString &text);
    ~TClassPadrao() override;

    QString className() const override { return QStringLiteral("TClassPadrao"); }

    // The object's fields as JSON, member names with a lower-case first letter.
    QString ToJsonString() const;
    nlohmann::ordered_json toJson() const;

    // Maps the members of one JSON object onto the fields (nested members recurse with depth+1).
    void mapJsonObject(const nlohmann::json &object, int depth);

protected:
    // The base construction, run by the text constructor of the most derived class.
    void construct(const QString &text);

    // Removes the members a chat list must not carry ("tcToken", each message's "chat" and
    // "mediaData") from the elements of the array "result".
    void RemoveObjectsFromJson(nlohmann::json &json);

    // Sets the field named by the lower-cased JSON member name; false when there is none.
    virtual bool mapMember(const std::string &lowerName, const nlohmann::json &value, int depth);
    virtual void writeMembers(nlohmann::ordered_json &out) const;
    // Whether the base construction writes the parsed text to the console log.
    virtual bool logsOwnText() const { return true; }

    void logError(const QString &message) const;
};
