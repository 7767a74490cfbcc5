/*
 * Ties the checked identifier and its verdict to the JSON members "id" and "valid".
 */
#include "model/TReturnCheckNumber.h"

TReturnCheckNumber::TReturnCheckNumber() = default;

TReturnCheckNumber::TReturnCheckNumber(const QString &text)
{
    construct(text);
}

TReturnCheckNumber::~TReturnCheckNumber() = default;

const jsonmap::FieldTable<TReturnCheckNumber> &TReturnCheckNumber::fields()
{
    // Static, so the reference returned stays good after the call.
    static const jsonmap::FieldTable<TReturnCheckNumber> table{
        jsonmap::field("id", &TReturnCheckNumber::id),
        jsonmap::field("valid", &TReturnCheckNumber::valid),
    };
    return table;
}
