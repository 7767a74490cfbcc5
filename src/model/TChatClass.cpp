/*
 * Builds one chat from JSON text and derives a chat type from its "kind" member. The constructor
 * works in a fixed order: create nested objects, map the text, then classify. The table drives
 * both reading and writing, and its order is the order of the output.
 */
#include "model/TChatClass.h"

TChatClass::TChatClass() = default;

TChatClass::TChatClass(const QString &text)
{
    // Pre-created so these members exist even when the JSON lacks them (not "presence").
    lastReceivedKey = std::make_unique<TLastReceivedKeyClass>();
    contact = std::make_unique<TContactClass>();
    groupMetadata = std::make_unique<TGroupMetadataClass>();
    // Must follow the three allocations, since readObject fills an existing object in place, and
    // precede the test of kind, which is mapped here.
    construct(text);
    // Letter case is ignored, so "Chat" gives TypContact; an empty or unknown kind ends as
    // TypList.
    const std::string lowerKind = jsonmap::asciiLower(kind.toStdString());
    if (lowerKind == "chat")
        m_kindTypeNumber = TypContact;
    else if (lowerKind == "group")
        m_kindTypeNumber = TypGroup;
    else
        m_kindTypeNumber = TypList;
}

// The body runs before any member is destroyed, so the other nested objects still exist while
// messages is cleared.
TChatClass::~TChatClass()
{
    ClearArray(messages);
}

const jsonmap::FieldTable<TChatClass> &TChatClass::fields()
{
    // KindTypeNumber has no read function, so FieldTable::read skips it and a member of that name
    // in the input cannot set it.
    static const jsonmap::FieldTable<TChatClass> table{
        jsonmap::field("id", &TChatClass::id),
        jsonmap::field("pendingMsgs", &TChatClass::pendingMsgs),
        jsonmap::field("lastReceivedKey", &TChatClass::lastReceivedKey),
        jsonmap::field("t", &TChatClass::t),
        jsonmap::field("unreadCount", &TChatClass::unreadCount),
        jsonmap::field("archive", &TChatClass::archive),
        jsonmap::field("isReadOnly", &TChatClass::isReadOnly),
        jsonmap::field("modifyTag", &TChatClass::modifyTag),
        jsonmap::field("muteExpiration", &TChatClass::muteExpiration),
        jsonmap::field("notSpam", &TChatClass::notSpam),
        jsonmap::field("pin", &TChatClass::pin),
        jsonmap::field("msgs", &TChatClass::msgs),
        jsonmap::field("kind", &TChatClass::kind),
        jsonmap::computed<TChatClass>(
            "KindTypeNumber",
            [](const TChatClass &o) { return TypeNumberName(o.KindTypeNumber()); }),
        jsonmap::field("isGroup", &TChatClass::isGroup),
        jsonmap::field("contact", &TChatClass::contact),
        jsonmap::field("groupMetadata", &TChatClass::groupMetadata),
        jsonmap::field("presence", &TChatClass::presence),
        jsonmap::field("messages", &TChatClass::messages),
        jsonmap::field("isAnnounceGrpRestrict", &TChatClass::isAnnounceGrpRestrict),
    };
    return table;
}
