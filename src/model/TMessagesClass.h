/*
 * Declares a message as a flat set of values plus owned children. This class and the chat class
 * refer to each other, a chat holding messages and a message holding a chat, so this header must
 * not include the chat's.
 */
#pragma once

#include "model/TButtonsClass.h"
#include "model/TClassPadrao.h"
#include "model/TMappedClass.h"
#include "model/TMediaDataClass.h"
#include "model/TSenderClass.h"

#include <QStringList>
#include <memory>
#include <vector>

// Enough for the unique_ptr below, as long as the constructors and the destructor are defined
// where the type is complete.
class TChatClass;

// One message of a chat.
class TMessagesClass : public TMappedClass<TMessagesClass, TClassPadrao>
{
public:
    QString id;
    QString body;
    QString type;
    double t = 0.0;
    QString notifyName;
    QString from;
    bool fromMe = false;
    QString to;
    QString self;
    double ack = 0.0;
    bool invis = false;
    bool isNewMsg = false;
    bool star = false;
    bool recvFresh = false;
    double lat = 0.0;
    double lng = 0.0;
    QString subType;
    QString Caption;
    QString deprecatedMms3Url;
    QString directPath;
    QString mimetype;
    QString filehash;
    QString uploadhash;
    double Size = 0.0;
    QString filename;
    QString mediaKey;
    double mediaKeyTimestamp = 0.0;
    double pageCount = 0.0;
    bool broadcast = false;
    QStringList mentionedJidList;
    std::vector<std::unique_ptr<TButtonsClass>> buttons;
    bool isForwarded = false;
    QStringList labels;
    // Null in a default-built message until mapped, so test it before use.
    std::unique_ptr<TSenderClass> sender;
    double timestamp = 0.0;
    QString content;
    bool isGroupMsg = false;
    bool isMMS = false;
    bool isMedia = false;
    bool isNotification = false;
    bool isPSA = false;
    // The message's own chat object, not a link back to the chat whose array holds this message.
    std::unique_ptr<TChatClass> chat;
    QString chatId;
    QString quotedMsgObj;
    std::unique_ptr<TMediaDataClass> mediaData;
    QString profilePicThumb;

    TMessagesClass();
    explicit TMessagesClass(const QString &text);
    ~TMessagesClass() override;

    QString className() const override { return QStringLiteral("TMessagesClass"); }
    static const jsonmap::FieldTable<TMessagesClass> &fields();
};
