#include "model/TTypeHeader.h"

#include "model/JsonMapping.h"

#include <array>

namespace {

// The order must follow the enum entry for entry, because an index found here is cast straight to
// TTypeHeader. A forgotten entry would still compile and leave a null pointer at the end.
constexpr std::array<const char *, TTypeHeaderCount> kNames = {
    "Th_None",
    "Th_GetAllContacts",
    "Th_GetAllChats",
    "Th_GetUnreadMessages",
    "Th_getUnreadMessagesFromMe",
    "Th_GetAllGroupContacts",
    "Th_GetBatteryLevel",
    "Th_GetQrCodeForm",
    "Th_GetQrCodeWEB",
    "Th_GetMyNumber",
    "Th_OnChangeConnect",
    "Th_getIsDelivered",
    "Th_GetReserv2",
    "Th_GetReserv3",
    "Th_GetReserv4",
    "Th_GetReserv5",
    "Th_GetReserv6",
    "Th_GetReserv7",
    "Th_GetCheckIsValidNumber",
    "Th_GetCheckIsConnected",
    "Th_GetProfilePicThumb",
    "Th_getAllGroups",
    "Th_getAllGroupAdmins",
    "Th_Disconnected",
    "Th_Disconnecting",
    "Th_Connected",
    "Th_ConnectedDown",
    "Th_Connecting",
    "Th_ConnectingFt_Desktop",
    "Th_ConnectingFt_HTTP",
    "Th_ConnectingNoPhone",
    "Th_Destroy",
    "Th_Destroying",
    "Th_NewSyncContact",
    "Th_Initializing",
    "Th_Initialized",
    "Th_Abort",
    "Th_ForceDisconnect",
    "Th_AlterConfig",
    "Th_GetStatusMessage",
    "Th_GetGroupInviteLink",
    "Th_GetMe",
    "Th_NewCheckIsValidNumber",
    "Th_GetIncomingCall",
};

constexpr std::array<const char *, TTypeHeaderOwnCount> kOwnNames = {
    "Th_PageScriptError",
    "Th_SelfCheck",
    "Th_GetPairingCode",
};

constexpr std::size_t kPrefixLength = 3; // "Th_"

// Trims like the page side's own tooling: every character up to the blank counts as space.
std::string trimmedLower(const QString &name)
{
    qsizetype begin = 0;
    qsizetype end = name.size();
    while (begin < end && name.at(begin).unicode() <= ' ')
        ++begin;
    while (end > begin && name.at(end - 1).unicode() <= ' ')
        --end;
    return jsonmap::asciiLower(name.mid(begin, end - begin).toStdString());
}

} // namespace

const char *TypeHeaderName(TTypeHeader value)
{
    if (IsOwnTypeHeader(value))
        return kOwnNames[value - TTypeHeaderFirstOwn];
    return value < TTypeHeaderCount ? kNames[value] : "";
}

TTypeHeader TypeHeaderFromName(const QString &name)
{
    const std::string wanted = trimmedLower(name);
    if (wanted.empty())
        return Th_None;
    for (int i = 0; i < TTypeHeaderCount; ++i) {
        if (jsonmap::asciiLower(kNames[i] + kPrefixLength) == wanted)
            return static_cast<TTypeHeader>(i);
    }
    for (int i = 0; i < TTypeHeaderCount; ++i) {
        if (jsonmap::asciiLower(kNames[i]).find(wanted) != std::string::npos)
            return static_cast<TTypeHeader>(i);
    }
    // Exact names only: a name that contains part of ours stays unknown, as it always was.
    for (int i = 0; i < TTypeHeaderOwnCount; ++i) {
        if (jsonmap::asciiLower(kOwnNames[i] + kPrefixLength) == wanted)
            return static_cast<TTypeHeader>(TTypeHeaderFirstOwn + i);
    }
    return Th_None;
}
