/*
 * Builds a button from JSON text and lists the members that are mapped; a new member is neither
 * read nor written until it has an entry in the table.
 */
#include "model/TButtonsClass.h"

TButtonsClass::TButtonsClass() = default;

TButtonsClass::TButtonsClass(const QString &text)
{
    construct(text);
}

TButtonsClass::~TButtonsClass() = default;

const jsonmap::FieldTable<TButtonsClass> &TButtonsClass::fields()
{
    static const jsonmap::FieldTable<TButtonsClass> table{
        jsonmap::field("ID", &TButtonsClass::ID),
        jsonmap::field("DisplayText", &TButtonsClass::DisplayText),
        jsonmap::field("Subtype", &TButtonsClass::Subtype),
        jsonmap::field("SelectionId", &TButtonsClass::SelectionId),
    };
    return table;
}
