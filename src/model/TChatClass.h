/*
 * Holds one chat with its messages, contact, group data and presence. A JSON member is looked up
 * in the chat's own field table first, then falls to the list base for "result" and to the common
 * base for "name". The chat owns its child objects outright, so they are destroyed with it.
 */
#pragma once

#include "model/TClassPadraoList.h"
#include "model/TContactClass.h"
#include "model/TGroupMetadataClass.h"
#include "model/TLastReceivedKeyClass.h"
#include "model/TMappedClass.h"
#include "model/TMessagesClass.h"
#include "model/TPresenceClass.h"
#include "model/TTypeNumber.h"

#include <memory>
#include <vector>

// One chat with its last messages.
class TChatClass : public TMappedClass<TChatClass, TClassPadraoList<TMessagesClass>>
{
public:
    QString id;
    bool pendingMsgs = false;
    std::unique_ptr<TLastReceivedKeyClass> lastReceivedKey;
    double t = 0.0;
    double unreadCount = 0.0;
    bool archive = false;
    bool isReadOnly = false;
    double modifyTag = 0.0;
    double muteExpiration = 0.0;
    bool notSpam = false;
    double pin = 0.0;
    QString msgs;
    QString kind;
    bool isGroup = false;
    std::unique_ptr<TContactClass> contact;
    std::unique_ptr<TGroupMetadataClass> groupMetadata;
    std::unique_ptr<TPresenceClass> presence;
    // Separate from the inherited "result" array, which has the same element type.
    std::vector<std::unique_ptr<TMessagesClass>> messages;
    bool isAnnounceGrpRestrict = false;

    TChatClass();
    explicit TChatClass(const QString &text);
    ~TChatClass() override;

    // From "kind" for a chat built from its own text; TypUndefined for one inside a list.
    TTypeNumber KindTypeNumber() const { return m_kindTypeNumber; }

    QString className() const override { return QStringLiteral("TChatClass"); }
    static const jsonmap::FieldTable<TChatClass> &fields();

private:
    // There is no setter, so only the class itself can move it away from TypUndefined.
    TTypeNumber m_kindTypeNumber = TypUndefined;
};
