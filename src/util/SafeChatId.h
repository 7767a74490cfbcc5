#pragma once

#include <QStringView>

// Whether a chat id may be put between the double quotes of a page-script template as it is.
// Only ASCII letters, digits and '@', '.', '-', '_', ':' (every id the page or the REST events
// use: "5511912345678@c.us", "5511912345678-1500000000@g.us", "status@broadcast", "1@lid"), at
// most kMaxLength characters. Quotes, backslashes, blanks, line breaks, brackets, semicolons and
// every non-ASCII character are refused, so no value can end the string or change the script
// whatever the escaping does.
class SafeChatId
{
public:
    static constexpr qsizetype kMaxLength = 128;

    static bool isSafe(QStringView id);
};
