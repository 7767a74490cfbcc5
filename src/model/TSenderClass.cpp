/*
 * Binds the members of a sender object to JSON keys through one table of key and member pointer,
 * and builds an instance from text by handing that text to construct. The two constructors differ:
 * the default one leaves profilePicThumbObj null, while the text one allocates it before construct
 * runs.
 */
#include "model/TSenderClass.h"

TSenderClass::TSenderClass() = default;

TSenderClass::TSenderClass(const QString &text)
{
    // Pre-created so these members exist even when the JSON lacks them.
    profilePicThumbObj = std::make_unique<TProfilePicThumbObjClass>();
    construct(text);
}

TSenderClass::~TSenderClass() = default;

const jsonmap::FieldTable<TSenderClass> &TSenderClass::fields()
{
    // A function-local static is built once, on the first call, with thread-safe initialisation
    // guaranteed by the language. Later calls return the same object, so the reference stays
    // valid.
    static const jsonmap::FieldTable<TSenderClass> table{
        jsonmap::field("formattedName", &TSenderClass::formattedName),
        jsonmap::field("id", &TSenderClass::id),
        jsonmap::field("isBusiness", &TSenderClass::isBusiness),
        jsonmap::field("isEnterprise", &TSenderClass::isEnterprise),
        jsonmap::field("fromMe", &TSenderClass::fromMe),
        jsonmap::field("isMyContact", &TSenderClass::isMyContact),
        jsonmap::field("isPSA", &TSenderClass::isPSA),
        jsonmap::field("isUser", &TSenderClass::isUser),
        jsonmap::field("isWAContact", &TSenderClass::isWAContact),
        jsonmap::field("labels", &TSenderClass::labels),
        jsonmap::field("profilePicThumbObj", &TSenderClass::profilePicThumbObj),
        jsonmap::field("profilePicThumb", &TSenderClass::profilePicThumb),
        jsonmap::field("pushname", &TSenderClass::pushname),
        jsonmap::field("statusMute", &TSenderClass::statusMute),
        jsonmap::field("type", &TSenderClass::type),
        jsonmap::field("name", &TSenderClass::name),
        jsonmap::field("verifiedName", &TSenderClass::verifiedName),
    };
    return table;
}
