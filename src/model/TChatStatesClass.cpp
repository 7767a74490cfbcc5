/*
 * Fills one chat state by handing the text to the shared construct, which finds the fields through
 * this class's table.
 */
#include "model/TChatStatesClass.h"

TChatStatesClass::TChatStatesClass() = default;

TChatStatesClass::TChatStatesClass(const QString &text)
{
    construct(text);
}

TChatStatesClass::~TChatStatesClass() = default;

const jsonmap::FieldTable<TChatStatesClass> &TChatStatesClass::fields()
{
    static const jsonmap::FieldTable<TChatStatesClass> table{
        jsonmap::field("mvffg", &TChatStatesClass::mvffg),
    };
    return table;
}
