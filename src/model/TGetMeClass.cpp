/*
 * Maps the account answer onto its fields, with the phone and status parts as nested owned
 * objects. construct does the parsing, and the table ties each JSON name to its field.
 */
#include "model/TGetMeClass.h"

// Leaves phone and status null, unlike the constructor taking a text.
TGetMeClass::TGetMeClass() = default;

TGetMeClass::TGetMeClass(const QString &text)
{
    // Pre-created so these members exist even when the JSON lacks them.
    phone = std::make_unique<TPhoneClass>();
    status = std::make_unique<TResponseStatusMessage>();
    // Must follow the two creations above, which would otherwise discard the mapped objects.
    construct(text);
}

TGetMeClass::~TGetMeClass() = default;

const jsonmap::FieldTable<TGetMeClass> &TGetMeClass::fields()
{
    static const jsonmap::FieldTable<TGetMeClass> table{
        jsonmap::field("battery", &TGetMeClass::battery),
        jsonmap::field("locate", &TGetMeClass::locate),
        jsonmap::field("lc", &TGetMeClass::lc),
        jsonmap::field("serverToken", &TGetMeClass::serverToken),
        jsonmap::field("plugged", &TGetMeClass::plugged),
        jsonmap::field("pushname", &TGetMeClass::pushname),
        jsonmap::field("lg", &TGetMeClass::lg),
        jsonmap::field("me", &TGetMeClass::me),
        jsonmap::field("phone", &TGetMeClass::phone),
        jsonmap::field("status", &TGetMeClass::status),
    };
    return table;
}
