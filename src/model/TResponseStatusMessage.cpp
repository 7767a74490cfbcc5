/*
 * Ties a contact's identifier and status text to the JSON members "id" and "status".
 */
#include "model/TResponseStatusMessage.h"

TResponseStatusMessage::TResponseStatusMessage() = default;

TResponseStatusMessage::TResponseStatusMessage(const QString &text)
{
    // Called from this body and not from a base constructor, so virtual calls made by construct
    // resolve to this class.
    construct(text);
}

TResponseStatusMessage::~TResponseStatusMessage() = default;

const jsonmap::FieldTable<TResponseStatusMessage> &TResponseStatusMessage::fields()
{
    static const jsonmap::FieldTable<TResponseStatusMessage> table{
        jsonmap::field("id", &TResponseStatusMessage::id),
        jsonmap::field("status", &TResponseStatusMessage::status),
    };
    return table;
}
