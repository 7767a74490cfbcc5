/*
 * Fills a message key from JSON text. fields() builds its table once, on the first call, and the
 * inherited code uses it for reading and writing alike.
 */
#include "model/TLastReceivedKeyClass.h"

TLastReceivedKeyClass::TLastReceivedKeyClass() = default;

TLastReceivedKeyClass::TLastReceivedKeyClass(const QString &text)
{
    construct(text);
}

TLastReceivedKeyClass::~TLastReceivedKeyClass() = default;

const jsonmap::FieldTable<TLastReceivedKeyClass> &TLastReceivedKeyClass::fields()
{
    static const jsonmap::FieldTable<TLastReceivedKeyClass> table{
        jsonmap::field("_serialized", &TLastReceivedKeyClass::_serialized),
        jsonmap::field("fromMe", &TLastReceivedKeyClass::fromMe),
        jsonmap::field("id", &TLastReceivedKeyClass::id),
        jsonmap::field("remote", &TLastReceivedKeyClass::remote),
    };
    return table;
}
