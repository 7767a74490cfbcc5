#pragma once

#include <QString>
#include <cstdint>

// Kinds of console answers and engine state notifications. The numeric values are part of the
// engine's interface and the declaration order drives TypeHeaderFromName.
enum TTypeHeader : std::uint8_t {
    Th_None,
    Th_GetAllContacts,
    Th_GetAllChats,
    Th_GetUnreadMessages,
    Th_getUnreadMessagesFromMe,
    Th_GetAllGroupContacts,
    Th_GetBatteryLevel,
    Th_GetQrCodeForm,
    Th_GetQrCodeWEB,
    Th_GetMyNumber,
    Th_OnChangeConnect,
    Th_getIsDelivered,
    Th_GetReserv2,
    Th_GetReserv3,
    Th_GetReserv4,
    Th_GetReserv5,
    Th_GetReserv6,
    Th_GetReserv7,
    Th_GetCheckIsValidNumber,
    Th_GetCheckIsConnected,
    Th_GetProfilePicThumb,
    Th_getAllGroups,
    Th_getAllGroupAdmins,
    Th_Disconnected,
    Th_Disconnecting,
    Th_Connected,
    Th_ConnectedDown,
    Th_Connecting,
    Th_ConnectingFt_Desktop,
    Th_ConnectingFt_HTTP,
    Th_ConnectingNoPhone,
    Th_Destroy,
    Th_Destroying,
    Th_NewSyncContact,
    Th_Initializing,
    Th_Initialized,
    Th_Abort,
    Th_ForceDisconnect,
    Th_AlterConfig,
    Th_GetStatusMessage,
    Th_GetGroupInviteLink,
    Th_GetMe,
    Th_NewCheckIsValidNumber,
    Th_GetIncomingCall,

    // Answers of our own page script, apart from the kinds above so that none of their values
    // or names moves: matched by their exact name only (see TypeHeaderFromName).
    Th_PageScriptError = 100,
    Th_SelfCheck,
    Th_GetPairingCode,
};

inline constexpr int TTypeHeaderCount = Th_GetIncomingCall + 1;
inline constexpr int TTypeHeaderFirstOwn = Th_PageScriptError;
inline constexpr int TTypeHeaderOwnCount = Th_GetPairingCode - Th_PageScriptError + 1;

// Whether value is one of our own page script's answers (Th_PageScriptError ...).
constexpr bool IsOwnTypeHeader(TTypeHeader value)
{
    return value >= TTypeHeaderFirstOwn && value < TTypeHeaderFirstOwn + TTypeHeaderOwnCount;
}

// The identifier of a value ("Th_GetMe"); empty for a value outside the enumeration.
const char *TypeHeaderName(TTypeHeader value);

// Maps a console message name to its kind: exact match of the name without its "Th_" prefix
// first, then the first full name containing it (letter case ignored); a name that maps to none
// of those and equals one of our own answer names exactly (letter case ignored) gives that kind;
// else Th_None. Every name keeps the kind it had without our own answers.
TTypeHeader TypeHeaderFromName(const QString &name);
