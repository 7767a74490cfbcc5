/*
 * Compares UTF-16 code units, so digits outside ASCII become NUL too.
 */
#include "app/SomenteDigitos.h"

QChar SomenteDigitos(QChar key)
{
    const char16_t c = key.unicode();
    const bool passes =
        (c >= u'0' && c <= u'9') || c == u'\b' || c == u'\t' || c == u'\r' || c == 0;
    return passes ? key : QChar(0);
}
