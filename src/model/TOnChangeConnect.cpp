/*
 * Ties the JSON member "result" to the bool of the same name and builds the object from an
 * answer's text through construct.
 */
#include "model/TOnChangeConnect.h"

TOnChangeConnect::TOnChangeConnect() = default;

TOnChangeConnect::TOnChangeConnect(const QString &text)
{
    construct(text);
}

TOnChangeConnect::~TOnChangeConnect() = default;

const jsonmap::FieldTable<TOnChangeConnect> &TOnChangeConnect::fields()
{
    static const jsonmap::FieldTable<TOnChangeConnect> table{
        jsonmap::field("result", &TOnChangeConnect::result),
    };
    return table;
}
