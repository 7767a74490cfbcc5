#include "util/SafeChatId.h"

#include <algorithm>

bool SafeChatId::isSafe(QStringView id)
{
    if (id.isEmpty() || id.size() > kMaxLength)
        return false;
    return std::all_of(id.begin(), id.end(), [](QChar c) {
        const char16_t u = c.unicode();
        return (u >= u'0' && u <= u'9') || (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') ||
               u == u'@' || u == u'.' || u == u'-' || u == u'_' || u == u':';
    });
}
