#include "model/TPageScriptError.h"

TPageScriptError::TPageScriptError() = default;

TPageScriptError::TPageScriptError(const QString &text)
{
    construct(text);
}

TPageScriptError::~TPageScriptError() = default;

const jsonmap::FieldTable<TPageScriptError> &TPageScriptError::fields()
{
    static const jsonmap::FieldTable<TPageScriptError> table{
        jsonmap::field("function", &TPageScriptError::function),
        jsonmap::field("reason", &TPageScriptError::reason),
    };
    return table;
}
