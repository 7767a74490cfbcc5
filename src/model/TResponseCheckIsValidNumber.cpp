/*
 * Ties the verdict on a number, and the number itself, to the JSON members "result" and "number".
 */
#include "model/TResponseCheckIsValidNumber.h"

TResponseCheckIsValidNumber::TResponseCheckIsValidNumber() = default;

TResponseCheckIsValidNumber::TResponseCheckIsValidNumber(const QString &text)
{
    construct(text);
}

TResponseCheckIsValidNumber::~TResponseCheckIsValidNumber() = default;

const jsonmap::FieldTable<TResponseCheckIsValidNumber> &TResponseCheckIsValidNumber::fields()
{
    // The verdict is called "result" here, while TReturnCheckNumber has "id" and "valid" for its
    // pair, so the tables are not interchangeable.
    static const jsonmap::FieldTable<TResponseCheckIsValidNumber> table{
        jsonmap::field("result", &TResponseCheckIsValidNumber::result),
        jsonmap::field("number", &TResponseCheckIsValidNumber::number),
    };
    return table;
}
