#include "model/TPageScriptSelfCheck.h"

TPageScriptSelfCheck::TPageScriptSelfCheck() = default;

TPageScriptSelfCheck::TPageScriptSelfCheck(const QString &text)
{
    construct(text);
}

TPageScriptSelfCheck::~TPageScriptSelfCheck() = default;

const jsonmap::FieldTable<TPageScriptSelfCheck> &TPageScriptSelfCheck::fields()
{
    static const jsonmap::FieldTable<TPageScriptSelfCheck> table{
        jsonmap::field("version", &TPageScriptSelfCheck::version),
        jsonmap::field("found", &TPageScriptSelfCheck::found),
        jsonmap::field("missing", &TPageScriptSelfCheck::missing),
    };
    return table;
}
