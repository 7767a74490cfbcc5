/*
 * Builds an answer whose "result" is one text; construct finds it through this class's table.
 */
#include "model/TClassPadraoString.h"

TClassPadraoString::TClassPadraoString(const QString &text)
{
    construct(text);
}

const jsonmap::FieldTable<TClassPadraoString> &TClassPadraoString::fields()
{
    static const jsonmap::FieldTable<TClassPadraoString> table{
        jsonmap::field("result", &TClassPadraoString::result),
    };
    return table;
}
