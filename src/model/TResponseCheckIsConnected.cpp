/*
 * Ties one bool to the JSON member "result" of a connection check answer.
 */
#include "model/TResponseCheckIsConnected.h"

TResponseCheckIsConnected::TResponseCheckIsConnected() = default;

TResponseCheckIsConnected::TResponseCheckIsConnected(const QString &text)
{
    // The body runs after the member defaults are set, so an answer that gives no "result" reads
    // as not connected.
    construct(text);
}

TResponseCheckIsConnected::~TResponseCheckIsConnected() = default;

const jsonmap::FieldTable<TResponseCheckIsConnected> &TResponseCheckIsConnected::fields()
{
    static const jsonmap::FieldTable<TResponseCheckIsConnected> table{
        jsonmap::field("result", &TResponseCheckIsConnected::result),
    };
    return table;
}
