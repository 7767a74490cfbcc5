#pragma once

// Builds every response class from one text. Shared by the console message fuzzer and the
// malformed-input tests, so both walk the same family.

#include "model/ConsoleLog.h"
#include "model/EResponseRejected.h"
#include "model/PayloadFactory.h"
#include "model/TButtonsClass.h"
#include "model/TChatClass.h"
#include "model/TChatList.h"
#include "model/TChatStatesClass.h"
#include "model/TClassAllGroupContacts.h"
#include "model/TClassPadrao.h"
#include "model/TClassPadraoString.h"
#include "model/TContactClass.h"
#include "model/TGetMeClass.h"
#include "model/TGroupMetadataClass.h"
#include "model/TLastReceivedKeyClass.h"
#include "model/TMediaDataClass.h"
#include "model/TMediaDataPreviewClass.h"
#include "model/TMessagesClass.h"
#include "model/TOnChangeConnect.h"
#include "model/TParticipantsClass.h"
#include "model/TPhoneClass.h"
#include "model/TPresenceClass.h"
#include "model/TProfilePicThumbObjClass.h"
#include "model/TQrCodeClass.h"
#include "model/TResponseBattery.h"
#include "model/TResponseCheckIsConnected.h"
#include "model/TResponseCheckIsValidNumber.h"
#include "model/TResponseConsoleMessage.h"
#include "model/TResponseGetProfilePicThumb.h"
#include "model/TResponseIsDelivered.h"
#include "model/TResponseMyNumber.h"
#include "model/TResponseStatusMessage.h"
#include "model/TResultQRCodeClass.h"
#include "model/TRetornoAllContacts.h"
#include "model/TRetornoAllGroupAdmins.h"
#include "model/TRetornoAllGroups.h"
#include "model/TReturnCheckNumber.h"
#include "model/TReturnIncomingCall.h"
#include "model/TSenderClass.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace ResponseExercise {

using Built = std::unique_ptr<TResponseObject>;
using Builder = std::function<Built(const QString &)>;
using Visitor = std::function<void(const TResponseObject &)>;

template <class T> Builder of()
{
    return [](const QString &text) -> Built { return std::make_unique<T>(text); };
}

// Every class of the family, built from its own text, then the payload of every message kind.
inline const std::vector<Builder> &builders()
{
    static const std::vector<Builder> all = [] {
        std::vector<Builder> list{
            of<TClassPadrao>(),
            of<TClassPadraoString>(),
            of<TResponseConsoleMessage>(),
            of<TResponseBattery>(),
            of<TResponseCheckIsValidNumber>(),
            of<TResponseCheckIsConnected>(),
            of<TOnChangeConnect>(),
            of<TResponseGetProfilePicThumb>(),
            of<TResponseMyNumber>(),
            of<TResponseIsDelivered>(),
            of<TResponseStatusMessage>(),
            of<TReturnCheckNumber>(),
            of<TReturnIncomingCall>(),
            of<TChatStatesClass>(),
            of<TPresenceClass>(),
            of<TParticipantsClass>(),
            of<TGroupMetadataClass>(),
            of<TPhoneClass>(),
            of<TGetMeClass>(),
            of<TProfilePicThumbObjClass>(),
            of<TContactClass>(),
            of<TSenderClass>(),
            of<TLastReceivedKeyClass>(),
            of<TButtonsClass>(),
            of<TMediaDataPreviewClass>(),
            of<TMediaDataClass>(),
            of<TMessagesClass>(),
            of<TChatClass>(),
            of<TRetornoAllContacts>(),
            of<TChatList>(),
            of<TRetornoAllGroups>(),
            of<TRetornoAllGroupAdmins>(),
            of<TResultQRCodeClass>(),
            of<TQrCodeClass>(),
            of<TClassAllGroupContacts>(),
        };
        for (int kind = 0; kind < TTypeHeaderCount; ++kind)
            list.push_back([kind](const QString &text) {
                return PayloadFactory::create(TTypeHeader(kind), text, text);
            });
        return list;
    }();
    return all;
}

// Builds the object and hands it to visit. A refusal (EResponseRejected) is the only error a
// constructor may raise; the answer says whether there was one.
inline bool build(const Builder &builder, const QString &text, const Visitor &visit)
{
    try {
        if (Built object = builder(text))
            visit(*object);
        return false;
    } catch (const EResponseRejected &) {
        return true;
    }
}

// Builds everything builders() lists from the text; returns the number of refusals.
inline int buildEveryClass(const QString &text, const Visitor &visit)
{
    int rejected = 0;
    for (const Builder &builder : builders())
        rejected += build(builder, text, visit) ? 1 : 0;
    return rejected;
}

// The object written back as JSON text.
inline QString writeBack(const TResponseObject &object)
{
    if (const auto *padrao = dynamic_cast<const TClassPadrao *>(&object))
        return padrao->ToJsonString();
    if (const auto *contacts = dynamic_cast<const TClassAllGroupContacts *>(&object))
        return contacts->ToJsonString();
    return QString();
}

// One fuzz input: the bytes as a console line (envelope, then its payload); then the first byte
// picks one more target for the text after it: a class or kind of builders(), or that text's
// bytes as the Base64 image of a QR answer (the byte also picks the required tags), so the
// image decoder sees arbitrary data too.
inline void exerciseFuzzInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const auto writeBackAll = [](const TResponseObject &object) { writeBack(object); };
    TResponseConsoleMessage envelope(QString::fromUtf8(bytes));
    build([&](const QString &) { return PayloadFactory::create(envelope); }, {}, writeBackAll);
    if (size == 0)
        return;
    const QString text = QString::fromUtf8(bytes.mid(1));
    const std::size_t target = data[0] % (builders().size() + 1);
    if (target < builders().size()) {
        build(builders()[target], text, writeBackAll);
        TypeHeaderFromName(text);
        ConsoleLog::record(text, text.left(16), QDateTime::currentDateTime());
        return;
    }
    const QString qrLine = QStringLiteral(R"({"name":"getQrCode","result":{"AQrCode":")") +
                           QStringLiteral("data:image/png;base64,") +
                           QString::fromLatin1(bytes.mid(1).toBase64()) + QStringLiteral("\"}}");
    const TQrCodeRets required = TQrCodeRets::fromBits(data[0] >> 5);
    build([&](const QString &line) { return std::make_unique<TQrCodeClass>(line, required); },
          qrLine, writeBackAll);
}

} // namespace ResponseExercise
