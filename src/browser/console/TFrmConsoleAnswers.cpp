// The console's intake of the page's answers: console lines filtered, logged, parsed and routed
// by kind to the engine; the QR code and address book answers handled here.

#include "browser/console/IConsoleOwner.h"
#include "browser/console/TFrmConsole.h"
#include "browser/console/TFrmQRCode.h"
#include "model/ConsoleLog.h"
#include "model/PayloadFactory.h"
#include "model/TChatList.h"
#include "model/TOnChangeConnect.h"
#include "model/TQrCodeClass.h"
#include "model/TResponseBattery.h"
#include "model/TResponseConsoleMessage.h"
#include "model/TRetornoAllContacts.h"
#include "util/TEngineTexts.h"

#include <QFile>
#include <QRegularExpression>
#include <QTimer>

namespace {

const QString kEmptyResult = QStringLiteral("{\"result\":[]}");
// The page's periodic answer that nothing is unread.
const QString kNothingUnread =
    QStringLiteral("{\"name\":\"getUnreadMessages\",\"result\":\"{\\\"result\\\":[]}\"}");
const QString kHeaderIgnored = QStringLiteral("CONSOLE IGNORADO");
const QString kHeaderConsole = QStringLiteral("CONSOLE");

// The text of a payload's "result" member (the simple kinds carry one text).
QString resultText(TResponseObject *object)
{
    if (auto *text = dynamic_cast<TClassPadraoString *>(object))
        return text->result;
    if (auto *battery = dynamic_cast<TResponseBattery *>(object))
        return battery->result;
    return QString();
}

} // namespace

void TFrmConsole::OnConsoleMessage(const QString &message)
{
    if (!m_consoleEvents)
        return;
    // One guard around everything: a bad line never disturbs the browser or the console.
    try {
        if (!message.startsWith(QLatin1String("{\""))) {
            WriteConsoleLog(message, kHeaderIgnored);
            return;
        }
        if (message == kNothingUnread || message == kEmptyResult)
            return;
        WriteConsoleLog(message, kHeaderConsole);
        TResponseConsoleMessage envelope(message);
        DispatchConsoleMessage(&envelope);
    } catch (...) {
        // dropped: the line was logged above
    }
}

void TFrmConsole::DispatchConsoleMessage(TResponseConsoleMessage *message)
{
    if (!message || message->JsonString.isEmpty() || message->JsonString == kEmptyResult)
        return;
    const TTypeHeader kind = message->TypeHeader;
    if (kind == Th_None)
        return;
    const QString r = message->result;
    if (r == kEmptyResult) {
        WriteConsoleLog(message->JsonString, kHeaderConsole);
        return;
    }
    // Any real answer means the QR code is no longer the thing to show. Our own page script's
    // reports also come while the page shows its code (a pairing code is asked for there).
    if (kind != Th_GetQrCodeForm && kind != Th_GetQrCodeWEB && !IsOwnTypeHeader(kind))
        FrmQRCode->Hide();
    routeKind(kind, *message, r);
}

void TFrmConsole::routeKind(TTypeHeader kind, const TResponseConsoleMessage &message,
                            const QString &r)
{
    const auto payload = [&] { return PayloadFactory::create(kind, message.JsonString, r); };
    switch (kind) {
    case Th_GetAllContacts:
        ProcessPhoneBook(r);
        return;
    case Th_GetAllChats: {
        FChatList = std::make_unique<TChatList>(r); // the console keeps the last full list
        SendNotificationCenter(kind, FChatList.get());
        FgettingChats = false;
        return;
    }
    case Th_GetUnreadMessages:
    case Th_getUnreadMessagesFromMe: {
        const auto list = payload();
        SendNotificationCenter(kind, list.get());
        FgettingChats = false;
        return;
    }
    case Th_GetBatteryLevel:
    case Th_GetMyNumber:
    case Th_getIsDelivered:
    case Th_GetPairingCode: {
        if (!FOnNotificationCenter)
            return;
        const auto object = payload();
        notifyDirect(kind, resultText(object.get()), object.get());
        return;
    }
    case Th_GetCheckIsValidNumber:
    case Th_GetCheckIsConnected:
    case Th_GetProfilePicThumb:
    case Th_PageScriptError:
    case Th_SelfCheck: {
        if (!FOnNotificationCenter)
            return;
        const auto object = payload();
        notifyDirect(kind, QString(), object.get());
        return;
    }
    case Th_GetQrCodeForm:
    case Th_GetQrCodeWEB: {
        const auto qr = payload();
        ProcessQrCode(qr.get());
        SendNotificationCenter(Th_GetQrCodeWEB);
        return;
    }
    case Th_OnChangeConnect: {
        bool connected = true;
        {
            const auto state = payload();
            if (auto *change = dynamic_cast<TOnChangeConnect *>(state.get()))
                connected = change->result;
        }
        if (!connected)
            LoginLost();
        return;
    }
    case Th_GetGroupInviteLink:
        if (FOwner)
            FOwner->RaiseGetInviteGroup(r);
        return;
    case Th_GetAllGroupContacts:
    case Th_getAllGroups:
    case Th_getAllGroupAdmins:
    case Th_GetStatusMessage:
    case Th_GetMe:
    case Th_NewCheckIsValidNumber:
    case Th_GetIncomingCall: {
        const auto object = payload();
        SendNotificationCenter(kind, object.get());
        return;
    }
    default:
        return;
    }
}

void TFrmConsole::ProcessQrCode(TResponseObject *pClass)
{
    try {
        auto *qr = dynamic_cast<TQrCodeClass *>(pClass);
        if (!qr)
            return;
        if (qr->Tags().contains(TQR_Http) || qr->Tags().contains(TQR_Img)) {
            FrmQRCode->Hide();
            return;
        }
        TResultQRCodeClass *q = qr->result.get();
        if (!q || !q->AImageDif())
            return; // the same code as before
        q->InjectWorking = true;
        FrmQRCode->Timg_QrCode.Picture = q->AQrCodeImage();
        FrmQRCode->SetView(FrmQRCode->Timg_QrCode);
        if (FOwner)
            FOwner->RaiseGetQrCode(q);
    } catch (...) {
        // a QR code that cannot be shown is skipped; the next capture brings another
    }
}

void TFrmConsole::ProcessPhoneBook(const QString &PCommand)
{
    TRetornoAllContacts contacts(PCommand);
    if (FOwner)
        FOwner->RaiseGetAllContactList(&contacts);
}

// ---- memory figures for the version label ------------------------------------------------

namespace {

// A "<key>: <n> kB" value of a /proc file, in bytes; -1 when absent.
qint64 procValue(const QString &file, const QString &key)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text))
        return -1;
    const QString text = QString::fromLatin1(f.readAll());
    const QRegularExpression pattern(QStringLiteral("^%1:\\s+(\\d+)\\s*kB").arg(key),
                                     QRegularExpression::MultilineOption);
    const QRegularExpressionMatch match = pattern.match(text);
    return match.hasMatch() ? match.captured(1).toLongLong() * 1024 : -1;
}

} // namespace

QString TFrmConsole::MemoryHint()
{
    const qint64 used = procValue(QStringLiteral("/proc/self/status"), QStringLiteral("VmRSS"));
    const qint64 total = procValue(QStringLiteral("/proc/meminfo"), QStringLiteral("MemTotal"));
    const qint64 available =
        procValue(QStringLiteral("/proc/meminfo"), QStringLiteral("MemAvailable"));
    const qint64 load = total > 0 && available >= 0 ? (total - available) * 100 / total : 0;
    const auto mib = [](qint64 bytes) { return QString::number(std::max<qint64>(bytes, 0) >> 20); };
    return EngineText(TXT_MEM_APP) + mib(used) + QStringLiteral(" Mb\r") +
           EngineText(TXT_MEM_TOTAL) + mib(total) + QStringLiteral(" Mb\r") +
           EngineText(TXT_MEM_AVAILABLE) + mib(available) + QStringLiteral(" Mb\r") +
           EngineText(TXT_MEM_LOAD) + QString::number(load) + QStringLiteral(" %");
}
