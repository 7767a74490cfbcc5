/*
 * Ties the phone's text fields to JSON members spelled the same way, underscores included, and
 * builds the object from JSON text.
 */
#include "model/TPhoneClass.h"

TPhoneClass::TPhoneClass() = default;

TPhoneClass::TPhoneClass(const QString &text)
{
    construct(text);
}

TPhoneClass::~TPhoneClass() = default;

const jsonmap::FieldTable<TPhoneClass> &TPhoneClass::fields()
{
    // Built once, on the first call, and then shared by all objects of the class.
    static const jsonmap::FieldTable<TPhoneClass> table{
        jsonmap::field("device_manufacturer", &TPhoneClass::device_manufacturer),
        jsonmap::field("device_model", &TPhoneClass::device_model),
        jsonmap::field("os_build_number", &TPhoneClass::os_build_number),
        jsonmap::field("os_version", &TPhoneClass::os_version),
        jsonmap::field("mnc", &TPhoneClass::mnc),
        jsonmap::field("mcc", &TPhoneClass::mcc),
        jsonmap::field("wa_version", &TPhoneClass::wa_version),
    };
    return table;
}
