/*
 * Reads the chat identifier and cuts it at the first "@".
 */
#include "model/TResponseMyNumber.h"

TResponseMyNumber::TResponseMyNumber() = default;

TResponseMyNumber::TResponseMyNumber(const QString &text)
{
    construct(text);
    const qsizetype at = result.indexOf(QLatin1Char('@'));
    result = at >= 0 ? result.left(at) : QString();
}
