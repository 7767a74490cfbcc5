/*
 * Strips the JSON punctuation from a group administrators answer by text replacement and keeps
 * what remains as lines.
 */
#include "model/TRetornoAllGroupAdmins.h"

#include "model/TextLines.h"

TRetornoAllGroupAdmins::TRetornoAllGroupAdmins() = default;

TRetornoAllGroupAdmins::TRetornoAllGroupAdmins(const QString &text)
{
    construct(text);
    // The order of the pairs matters: the first needs the quotes that the second removes, and
    // "{result:[" matches only once they are gone. {"result":["a","b"]} comes down to a and b with
    // a line break between them.
    m_numbers = TextLines::replaceAll(
        TextLines::split(text),
        {{"\",", "\r\n"}, {"\"", ""}, {"{result:[", ""}, {"[", ""}, {"]", ""}, {"}", ""}});
}

const jsonmap::FieldTable<TRetornoAllGroupAdmins> &TRetornoAllGroupAdmins::fields()
{
    static const jsonmap::FieldTable<TRetornoAllGroupAdmins> table{
        jsonmap::computed<TRetornoAllGroupAdmins>(
            "Numbers",
            [](const TRetornoAllGroupAdmins &o) { return jsonmap::textArrayToJson(o.Numbers()); }),
    };
    return table;
}
