#pragma once

#include <QString>
#include <initializer_list>

// The fixed script texts through which the console drives the page script (window.WAPI), with
// how each is run. A placeholder is an upper-case name between "<#" and "#>".
namespace WapiCatalogue {

// How a text reaches the page: evaluated at once, posted to the UI thread to run after the
// caller returned, or at once without the console's connection checks.
enum class Path { Direct, Deferred, Now };

struct Command
{
    const char *name; // the operation, for tests and diagnostics
    const char *script;
    Path path;
    bool guarded; // refuses to run on a console that is not connected
};

// What a placeholder receives. Text: trimmed and escaped for a double-quoted script string
// (every outside value that lands inside quotes). Raw: trimmed and inserted as it is, being a
// script expression itself (button lists, options, surveys, numbers); where such a value lands
// inside a script string (a value holding its placeholder), it is escaped there.
enum class Fill { Text, Raw };

struct Arg
{
    const char *tag;
    QString value;
    Fill fill = Fill::Text;
};

// Fills the placeholders one after the other, in the order given, on the growing text: a value
// that holds a later placeholder gets it filled too. Tags match without regard to case. A chat
// id placeholder (MSG_PHONE, MSG_PHONE_DEST) whose value is no
// SafeChatId throws EngineError with "Número inválido": nothing is built.
QString build(const Command &command, std::initializer_list<Arg> args = {});
// Whether every occurrence of marker in script stands inside a double-quoted script string and
// not right behind an escaping backslash (tracked as build tracks it), and there is at least one.
bool standsInStrings(const QString &script, const QString &marker);

// Trims white space and control characters at both ends (TrimBlanksAndControls, the one trim
// the engine and the REST checks share).
QString trimmed(const QString &value);
// The last component of a path written with '/' or '\' separators.
QString fileNamePart(const QString &path);
// The lines of a text joined without their line breaks.
QString joinLines(const QString &text);

// ---- queries ----
inline constexpr Command GetAllContacts{"GetAllContacts", "window.WAPI.getAllContacts();",
                                        Path::Deferred, false};
inline constexpr Command GetAllGroups{"GetAllGroups", "window.WAPI.getAllGroups();", Path::Deferred,
                                      false};
inline constexpr Command GetAllChats{"GetAllChats", "window.WAPI.getAllChats();", Path::Deferred,
                                     false};
inline constexpr Command GetUnreadMessages{
    "GetUnreadMessages",
    "window.WAPI.getUnreadMessages(includeMe=\"True\", includeNotifications=\"True\", "
    "use_unread_count=\"True\");",
    Path::Deferred, false};
inline constexpr Command GetBatteryLevel{"GetBatteryLevel", "window.WAPI.getBatteryLevel();",
                                         Path::Deferred, false};
inline constexpr Command GetMyNumber{"GetMyNumber", "getMyNumber();", Path::Deferred, false};
inline constexpr Command CheckDelivered{"CheckDelivered", "window.WAPI.getDelivered();",
                                        Path::Deferred, false};
inline constexpr Command CheckIsConnected{"CheckIsConnected", "window.WAPI.isConnected();",
                                          Path::Deferred, false};
inline constexpr Command CheckLoggedIn{"CheckLoggedIn", "WAPI.isLoggedIn();", Path::Deferred,
                                       false};
inline constexpr Command GetProfilePicThumbURL{"GetProfilePicThumbURL",
                                               "window.WAPI.mvffg(\"<#PROFILE_PICTHUMB_URL#>\");",
                                               Path::Deferred, false};
inline constexpr Command CheckIsValidNumber{
    "CheckIsValidNumber",
    "window.WAPI.isValidNumber(\"<#MSG_PHONE#>\").then(result => "
    "SetConsoleMessage(\"GetCheckIsValidNumber\", JSON.stringify(result))).catch(error => "
    "SetConsoleMessage(\"GetCheckIsValidNumber\", JSON.stringify(error)));",
    Path::Deferred, true};
inline constexpr Command NewCheckIsValidNumber{
    "NewCheckIsValidNumber", "window.WAPI.checkNumberStatus(\"<#PHONE#>\");", Path::Deferred, true};
inline constexpr Command CaptureQrCodeWeb{
    "CaptureQrCodeWeb",
    "try {let AQrCode = "
    "document.getElementsByTagName(\"canvas\")[0].toDataURL(\"image/png\");console.log(JSON."
    "stringify({\"name\":\"getQrCodeWEB\",\"result\":{AQrCode}}));}catch(e){console.log("
    "\"carregando qrcode...\")}",
    Path::Deferred, false};
inline constexpr Command CaptureQrCodeForm{
    "CaptureQrCodeForm",
    "try {let AQrCode = "
    "document.getElementsByTagName(\"canvas\")[0].toDataURL(\"image/png\");console.log(JSON."
    "stringify({\"name\":\"getQrCode\",\"result\":{AQrCode}}));}catch(e){console.log("
    "\"Carregando qrcode web\")}",
    Path::Deferred, false};

// ---- reading and chat housekeeping ----
inline constexpr Command ReadMessages{"ReadMessages", "window.WAPI.sendSeen(\"<#MSG_PHONE#>\")",
                                      Path::Deferred, false};
inline constexpr Command DeleteMessages{
    "DeleteMessages", "window.WAPI.deleteConversation(\"<#MSG_PHONE#>\")", Path::Deferred, false};
inline constexpr Command MarkUnread{"MarkUnread", "window.WAPI.markUnRead(\"<#MSG_PHONE#>\")",
                                    Path::Deferred, false};

// ---- sending ----
inline constexpr Command Send{
    "Send", "window.WAPI.sendMessageToID(\"<#MSG_PHONE#>\",\"<#MSG_CORPO#>\")", Path::Direct, true};
inline constexpr Command SendBase64{
    "SendBase64",
    "window.WAPI.sendImage(\"<#MSG_BASE64#>\",\"<#MSG_PHONE#>\", \"<#MSG_NOMEARQUIVO#>\", "
    "\"<#MSG_CORPO#>\")",
    Path::Direct, true};
inline constexpr Command SendLinkPreview{
    "SendLinkPreview",
    "window.WAPI.sendLinkWithAutoPreview(\"<#MSG_PHONE#>\", \"<#MSG_LINK#>\", \"<#MSG_CORPO#>\")",
    Path::Direct, true};
inline constexpr Command SendLocation{
    "SendLocation",
    "window.WAPI.sendLocation(\"<#MSG_PHONE#>\",{lat:\"<#MSG_LAT#>\",lng:\"<#MSG_LNG#>\",name:\"<"
    "#MSG_NAME#>\",address:\"<#MSG_ADDRESS#>\",});",
    Path::Direct, true};
inline constexpr Command SendContact{
    "SendContact", "window.WAPI.sendContact(\"<#MSG_PHONE_DEST#>\", \"<#MSG_PHONE#>\")",
    Path::Direct, true};
inline constexpr Command SendButtons{
    "SendButtons",
    "window.WAPI.sendButtons(\"<#MSG_PHONE#>\",\"<#MSG_TITLE#>\",<#MSG_BUTTONS#>,\"<#MSG_FOOTER#>"
    "\")",
    Path::Direct, true};
inline constexpr Command SendButtonList{
    "SendButtonList",
    "window.WAPI.sendOptions(\"<#MSG_PHONE#>\",\"<#MSG_TITLE1#>\",\"\",\"<#MSG_TITLE2#>\",\"<#MSG_"
    "TITLEBUTTON#>\",<#MSG_OPTIONS#>)",
    Path::Direct, true};
inline constexpr Command SendPool{
    "SendPool", "window.WAPI.sendPool(\"<#MSG_GROUPID#>\",\"<#MSG_TITLE#>\", <#MSG_SURVEY#>)",
    Path::Direct, false};

// ---- groups ----
inline constexpr Command CreateGroup{"CreateGroup",
                                     "window.WAPI.createGroup(\"<#GROUP_NAME#>\", "
                                     "\"<#PARTICIPANT_NUMBER#>\");setTimeout(function(){ "
                                     "window.WAPI.getAllGroups(); }, 3000);",
                                     Path::Direct, true};
inline constexpr Command GroupAddParticipant{
    "GroupAddParticipant",
    "window.WAPI.addParticipant(\"<#GROUP_ID#>\", "
    "\"<#PARTICIPANT_NUMBER#>\");setTimeout(function(){"
    " window.WAPI.getGroupParticipantIDs(\"<#GROUP_ID#>\"); }, 3000);",
    Path::Direct, true};
inline constexpr Command GroupRemoveParticipant{
    "GroupRemoveParticipant",
    "window.WAPI.removeParticipant(\"<#GROUP_ID#>\", "
    "\"<#PARTICIPANT_NUMBER#>\");setTimeout(function(){ "
    "window.WAPI.getGroupParticipantIDs(\"<#GROUP_ID#>\"); }, 3000);",
    Path::Direct, true};
inline constexpr Command GroupPromoteParticipant{
    "GroupPromoteParticipant",
    "window.WAPI.promoteParticipant(\"<#GROUP_ID#>\", "
    "\"<#PARTICIPANT_NUMBER#>\");setTimeout(function(){ "
    "window.WAPI.getGroupAdmins(\"<#GROUP_ID#>\"); }, 3000);",
    Path::Direct, true};
inline constexpr Command GroupDemoteParticipant{
    "GroupDemoteParticipant",
    "window.WAPI.demoteParticipant(\"<#GROUP_ID#>\", "
    "\"<#PARTICIPANT_NUMBER#>\");setTimeout(function(){ "
    "window.WAPI.getGroupAdmins(\"<#GROUP_ID#>\"); }, 3000);",
    Path::Direct, true};
inline constexpr Command GroupLeave{"GroupLeave", "window.WAPI.leaveGroup(\"<#GROUP_ID#>\");",
                                    Path::Direct, true};
inline constexpr Command GroupDelete{
    "GroupDelete",
    "window.WAPI.deleteConversation(\"<#GROUP_ID#>\");setTimeout(function(){ "
    "window.WAPI.getAllGroups(); }, 3000);",
    Path::Direct, true};
inline constexpr Command GroupJoinViaLink{
    "GroupJoinViaLink",
    "window.WAPI.joinGroupViaLink(\"<#GROUP_LINK#>\");setTimeout(function(){ "
    "window.WAPI.getAllGroups(); }, 3000);",
    Path::Direct, true};
inline constexpr Command listGroupContacts{"listGroupContacts",
                                           "window.WAPI.getGroupParticipantIDs(\"<#GROUP_ID#>\");",
                                           Path::Direct, false};
inline constexpr Command listGroupAdmins{
    "listGroupAdmins", "window.WAPI.getGroupAdmins(\"<#GROUP_ID#>\");", Path::Direct, false};
inline constexpr Command getGroupInviteLink{
    "getGroupInviteLink", "window.WAPI.getGroupInviteLink(\"<#GROUP_ID#>\");", Path::Direct, false};
inline constexpr Command revokeGroupInviteLink{
    "revokeGroupInviteLink", "window.WAPI.revokeGroupInviteLink(\"<#GROUP_ID#>\");", Path::Direct,
    false};

// ---- account and page ----
inline constexpr Command setNewName{"setNewName", "window.WAPI.setMyName(\"<#NEW_NAME#>\");",
                                    Path::Direct, false};
inline constexpr Command setNewStatus{
    "setNewStatus", "window.WAPI.setMyStatus(\"<#NEW_STATUS#>\");", Path::Direct, false};
inline constexpr Command getStatus{"getStatus", "window.WAPI.getStatus(\"<#PHONE#>\");",
                                   Path::Direct, false};
inline constexpr Command CleanChat{"CleanChat", "window.WAPI.clearChat(\"<#PHONE#>\");",
                                   Path::Direct, false};
inline constexpr Command fGetMe{"fGetMe", "window.WAPI.getMe();", Path::Direct, false};
inline constexpr Command Logout{"Logout", "localStorage.clear(); location.reload();", Path::Direct,
                                false};
inline constexpr Command StartMonitor{"StartMonitor", "startMonitor(intervalSeconds=<#TEMPO#>)",
                                      Path::Now, false};
inline constexpr Command StopMonitor{"StopMonitor", "stopMonitor();", Path::Direct, false};
inline constexpr Command consoleClear{"consoleClear", "console.clear();", Path::Direct, false};

// ---- our own page script ----
// Login with a code instead of the QR code: the page answers GetPairingCode with 8 characters.
inline constexpr Command RequestPairingCode{
    "RequestPairingCode", "window.WAPI.requestPairingCode(\"<#PHONE#>\");", Path::Direct, true};

} // namespace WapiCatalogue
