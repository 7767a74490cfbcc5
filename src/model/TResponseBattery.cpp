/*
 * Builds the battery level answer from JSON text, tying "result" to the string that keeps it.
 */
#include "model/TResponseBattery.h"

TResponseBattery::TResponseBattery() = default;

TResponseBattery::TResponseBattery(const QString &text)
{
    construct(text);
}

TResponseBattery::~TResponseBattery() = default;

const jsonmap::FieldTable<TResponseBattery> &TResponseBattery::fields()
{
    static const jsonmap::FieldTable<TResponseBattery> table{
        jsonmap::field("result", &TResponseBattery::result),
    };
    return table;
}
