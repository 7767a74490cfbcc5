/*
 * Ties a group member's identifier and two admin flags to JSON members of the same names.
 */
#include "model/TParticipantsClass.h"

TParticipantsClass::TParticipantsClass() = default;

TParticipantsClass::TParticipantsClass(const QString &text)
{
    construct(text);
}

TParticipantsClass::~TParticipantsClass() = default;

const jsonmap::FieldTable<TParticipantsClass> &TParticipantsClass::fields()
{
    // A member has to be listed here to be tied to its JSON name; declaring it in the class is not
    // enough.
    static const jsonmap::FieldTable<TParticipantsClass> table{
        jsonmap::field("id", &TParticipantsClass::id),
        jsonmap::field("isAdmin", &TParticipantsClass::isAdmin),
        jsonmap::field("isSuperAdmin", &TParticipantsClass::isSuperAdmin),
    };
    return table;
}
