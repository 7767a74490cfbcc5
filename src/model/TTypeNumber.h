#pragma once

// What a chat identifier names, derived from the chat's "kind".
enum TTypeNumber { TypUndefined, TypContact, TypGroup, TypList };

inline const char *TypeNumberName(TTypeNumber value)
{
    switch (value) {
    case TypContact:
        return "TypContact";
    case TypGroup:
        return "TypGroup";
    case TypList:
        return "TypList";
    case TypUndefined:
        break;
    }
    return "TypUndefined";
}
