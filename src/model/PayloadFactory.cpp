#include "model/PayloadFactory.h"

#include "model/TChatList.h"
#include "model/TClassAllGroupContacts.h"
#include "model/TClassPadraoString.h"
#include "model/TGetMeClass.h"
#include "model/TOnChangeConnect.h"
#include "model/TPageScriptError.h"
#include "model/TPageScriptSelfCheck.h"
#include "model/TQrCodeClass.h"
#include "model/TResponseBattery.h"
#include "model/TResponseCheckIsConnected.h"
#include "model/TResponseCheckIsValidNumber.h"
#include "model/TResponseConsoleMessage.h"
#include "model/TResponseGetProfilePicThumb.h"
#include "model/TResponseIsDelivered.h"
#include "model/TResponseMyNumber.h"
#include "model/TResponseStatusMessage.h"
#include "model/TRetornoAllContacts.h"
#include "model/TRetornoAllGroupAdmins.h"
#include "model/TRetornoAllGroups.h"
#include "model/TReturnCheckNumber.h"
#include "model/TReturnIncomingCall.h"

namespace PayloadFactory {

namespace {

// Drops {"result": in front and the closing brace, leaving the inner object.
QString innerResult(const QString &text)
{
    constexpr qsizetype head = 10;
    // For {"result":{"a":1}} the size is 18, so 7 characters from index 10 remain: {"a":1}. With
    // 11 characters or fewer nothing lies between head and brace, and the result is empty.
    return text.size() > head + 1 ? text.mid(head, text.size() - head - 1) : QString();
}

} // namespace

QString payloadText(TTypeHeader kind, const QString &messageText, const QString &resultText)
{
    switch (kind) {
    case Th_GetQrCodeForm:
    case Th_GetQrCodeWEB:
        return messageText;
    case Th_GetStatusMessage:
    case Th_GetMe:
    case Th_NewCheckIsValidNumber:
    case Th_PageScriptError:
    case Th_SelfCheck:
        return innerResult(resultText);
    default:
        return resultText;
    }
}

std::unique_ptr<TResponseObject> create(TTypeHeader kind, const QString &messageText,
                                        const QString &resultText)
{
    const QString text = payloadText(kind, messageText, resultText);
    switch (kind) {
    case Th_GetAllContacts:
        return std::make_unique<TRetornoAllContacts>(text);
    case Th_GetAllChats:
    case Th_GetUnreadMessages:
    case Th_getUnreadMessagesFromMe:
        return std::make_unique<TChatList>(text);
    case Th_GetAllGroupContacts:
        return std::make_unique<TClassAllGroupContacts>(text);
    case Th_GetBatteryLevel:
        return std::make_unique<TResponseBattery>(text);
    case Th_GetQrCodeForm:
    case Th_GetQrCodeWEB:
        return std::make_unique<TQrCodeClass>(text);
    case Th_GetMyNumber:
        return std::make_unique<TResponseMyNumber>(text);
    case Th_OnChangeConnect:
        return std::make_unique<TOnChangeConnect>(text);
    case Th_getIsDelivered:
        return std::make_unique<TResponseIsDelivered>(text);
    case Th_GetCheckIsValidNumber:
        return std::make_unique<TResponseCheckIsValidNumber>(text);
    case Th_GetCheckIsConnected:
        return std::make_unique<TResponseCheckIsConnected>(text);
    case Th_GetProfilePicThumb:
        return std::make_unique<TResponseGetProfilePicThumb>(text);
    case Th_getAllGroups:
        return std::make_unique<TRetornoAllGroups>(text);
    case Th_getAllGroupAdmins:
        return std::make_unique<TRetornoAllGroupAdmins>(text);
    case Th_GetStatusMessage:
        return std::make_unique<TResponseStatusMessage>(text);
    case Th_GetMe:
        return std::make_unique<TGetMeClass>(text);
    case Th_NewCheckIsValidNumber:
        return std::make_unique<TReturnCheckNumber>(text);
    case Th_GetIncomingCall:
        return std::make_unique<TReturnIncomingCall>(text);
    case Th_PageScriptError:
        return std::make_unique<TPageScriptError>(text);
    case Th_SelfCheck:
        return std::make_unique<TPageScriptSelfCheck>(text);
    case Th_GetPairingCode:
        return std::make_unique<TClassPadraoString>(text);
    default:
        return nullptr;
    }
}

std::unique_ptr<TResponseObject> create(const TResponseConsoleMessage &message)
{
    // The whole line goes second and the envelope's "result" third; both parameters are QString,
    // so the compiler would not notice a swap.
    return create(message.TypeHeader, message.JsonString, message.result);
}

} // namespace PayloadFactory
