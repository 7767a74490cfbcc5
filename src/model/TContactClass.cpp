/*
 * Maps one contact's JSON onto its fields through the table returned by fields(). The two
 * constructors differ in the thumbnail object, which only the one taking a text creates up front.
 */
#include "model/TContactClass.h"

TContactClass::TContactClass() = default;

TContactClass::TContactClass(const QString &text)
{
    // Pre-created so these members exist even when the JSON lacks them.
    profilePicThumbObj = std::make_unique<TProfilePicThumbObjClass>();
    // Runs last, or the empty thumbnail object would replace the mapped one.
    construct(text);
}

TContactClass::~TContactClass() = default;

const jsonmap::FieldTable<TContactClass> &TContactClass::fields()
{
    // This table is asked before the base, so JSON "name" lands in the contact's own name. The
    // inherited Name stays empty, and TypeHeader is derived from that empty text.
    static const jsonmap::FieldTable<TContactClass> table{
        jsonmap::field("id", &TContactClass::id),
        jsonmap::field("name", &TContactClass::name),
        jsonmap::field("pushname", &TContactClass::pushname),
        jsonmap::field("type", &TContactClass::type),
        jsonmap::field("verifiedName", &TContactClass::verifiedName),
        jsonmap::field("msgs", &TContactClass::msgs),
        jsonmap::field("statusMute", &TContactClass::statusMute),
        jsonmap::field("sectionHeader", &TContactClass::sectionHeader),
        jsonmap::field("labels", &TContactClass::labels),
        jsonmap::field("formattedName", &TContactClass::formattedName),
        jsonmap::field("isMe", &TContactClass::isMe),
        jsonmap::field("isMyContact", &TContactClass::isMyContact),
        jsonmap::field("isPSA", &TContactClass::isPSA),
        jsonmap::field("isUser", &TContactClass::isUser),
        jsonmap::field("isWAContact", &TContactClass::isWAContact),
        jsonmap::field("profilePicThumb", &TContactClass::profilePicThumb),
        jsonmap::field("profilePicThumbObj", &TContactClass::profilePicThumbObj),
    };
    return table;
}
