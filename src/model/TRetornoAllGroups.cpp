/*
 * Reduces the groups answer to bare identifiers and subjects by text replacement on the raw text,
 * not from the parsed JSON.
 */
#include "model/TRetornoAllGroups.h"

#include "model/TextLines.h"

TRetornoAllGroups::TRetornoAllGroups() = default;

// {"result":[{"id":"1@g","subject":"Kids"}]} becomes 1@g, a line break and Ks: the quotes must go
// before "{result:[" can match, and "Kids" loses its "id". Colons and braces inside a name vanish
// too. Where one group ends and the next begins, "},{" comes down to a comma, not a line break.
TRetornoAllGroups::TRetornoAllGroups(const QString &text)
{
    construct(text);
    // Every occurrence goes, so "id" and "subject" also vanish from inside group names.
    m_numbers = TextLines::replaceAll(TextLines::split(text), {{"\",", "\r\n"},
                                                               {"\"", ""},
                                                               {"{result:[", ""},
                                                               {"]}", ""},
                                                               {"id", ""},
                                                               {"subject", ""},
                                                               {":", ""},
                                                               {"}", ""},
                                                               {"{", ""}});
}

const jsonmap::FieldTable<TRetornoAllGroups> &TRetornoAllGroups::fields()
{
    static const jsonmap::FieldTable<TRetornoAllGroups> table{
        jsonmap::computed<TRetornoAllGroups>(
            "Numbers",
            [](const TRetornoAllGroups &o) { return jsonmap::textArrayToJson(o.Numbers()); }),
    };
    return table;
}
