/*
 * Maps one message's JSON onto its fields, including owned sender, chat, media and button objects.
 * A message standing alone is built by the constructor taking a text, which creates three of those
 * children first; one inside a list is default-built and filled by mapJsonObject. The chat header
 * is included here because the class header only declares TChatClass, and creating or deleting the
 * chat needs the full type.
 */
#include "model/TMessagesClass.h"

#include "model/TChatClass.h"

// Leaves sender, chat and mediaData null. For the messages of chats in an array "result", chat and
// mediaData normally stay null, because RemoveObjectsFromJson cuts both from the JSON before the
// mapping.
TMessagesClass::TMessagesClass() = default;

TMessagesClass::TMessagesClass(const QString &text)
{
    // Pre-created so these members exist even when the JSON lacks them.
    sender = std::make_unique<TSenderClass>();
    // This chat belongs to the message alone and is default-built, so no JSON is read for it at
    // this point.
    chat = std::make_unique<TChatClass>();
    mediaData = std::make_unique<TMediaDataClass>();
    // Runs after the children exist; the other way round, creating them would wipe what the
    // mapping stored.
    construct(text);
}

// Defaulted here and not in the header, since unique_ptr can delete a TChatClass only where that
// type is complete.
TMessagesClass::~TMessagesClass() = default;

// Names arrive lower-cased from mapJsonObject, so JSON "Caption" and "caption" are both looked up
// as "caption".
const jsonmap::FieldTable<TMessagesClass> &TMessagesClass::fields()
{
    static const jsonmap::FieldTable<TMessagesClass> table{
        jsonmap::field("id", &TMessagesClass::id),
        jsonmap::field("body", &TMessagesClass::body),
        jsonmap::field("type", &TMessagesClass::type),
        jsonmap::field("t", &TMessagesClass::t),
        jsonmap::field("notifyName", &TMessagesClass::notifyName),
        jsonmap::field("from", &TMessagesClass::from),
        jsonmap::field("fromMe", &TMessagesClass::fromMe),
        jsonmap::field("to", &TMessagesClass::to),
        jsonmap::field("self", &TMessagesClass::self),
        jsonmap::field("ack", &TMessagesClass::ack),
        jsonmap::field("invis", &TMessagesClass::invis),
        jsonmap::field("isNewMsg", &TMessagesClass::isNewMsg),
        jsonmap::field("star", &TMessagesClass::star),
        jsonmap::field("recvFresh", &TMessagesClass::recvFresh),
        jsonmap::field("lat", &TMessagesClass::lat),
        jsonmap::field("lng", &TMessagesClass::lng),
        jsonmap::field("subType", &TMessagesClass::subType),
        jsonmap::field("Caption", &TMessagesClass::Caption),
        jsonmap::field("deprecatedMms3Url", &TMessagesClass::deprecatedMms3Url),
        jsonmap::field("directPath", &TMessagesClass::directPath),
        jsonmap::field("mimetype", &TMessagesClass::mimetype),
        jsonmap::field("filehash", &TMessagesClass::filehash),
        jsonmap::field("uploadhash", &TMessagesClass::uploadhash),
        jsonmap::field("Size", &TMessagesClass::Size),
        jsonmap::field("filename", &TMessagesClass::filename),
        jsonmap::field("mediaKey", &TMessagesClass::mediaKey),
        jsonmap::field("mediaKeyTimestamp", &TMessagesClass::mediaKeyTimestamp),
        jsonmap::field("pageCount", &TMessagesClass::pageCount),
        jsonmap::field("broadcast", &TMessagesClass::broadcast),
        jsonmap::field("mentionedJidList", &TMessagesClass::mentionedJidList),
        jsonmap::field("buttons", &TMessagesClass::buttons),
        jsonmap::field("isForwarded", &TMessagesClass::isForwarded),
        jsonmap::field("labels", &TMessagesClass::labels),
        jsonmap::field("sender", &TMessagesClass::sender),
        jsonmap::field("timestamp", &TMessagesClass::timestamp),
        jsonmap::field("content", &TMessagesClass::content),
        jsonmap::field("isGroupMsg", &TMessagesClass::isGroupMsg),
        jsonmap::field("isMMS", &TMessagesClass::isMMS),
        jsonmap::field("isMedia", &TMessagesClass::isMedia),
        jsonmap::field("isNotification", &TMessagesClass::isNotification),
        jsonmap::field("isPSA", &TMessagesClass::isPSA),
        jsonmap::field("chat", &TMessagesClass::chat),
        jsonmap::field("chatId", &TMessagesClass::chatId),
        jsonmap::field("quotedMsgObj", &TMessagesClass::quotedMsgObj),
        jsonmap::field("mediaData", &TMessagesClass::mediaData),
        jsonmap::field("profilePicThumb", &TMessagesClass::profilePicThumb),
    };
    return table;
}
