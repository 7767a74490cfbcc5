#pragma once

#include "browser/console/RAdivovJS.h"
#include "browser/console/TFormQrCodeType.h"
#include "browser/console/TStatusType.h"
#include "browser/console/TStreamedScript.h"
#include "browser/console/WapiCatalogue.h"
#include "model/TTypeHeader.h"

#include <QEvent>
#include <QObject>
#include <QPointer>
#include <QString>
#include <atomic>
#include <functional>
#include <memory>

class IConsoleOwner;
class QTimer;
class TChatList;
class TConsoleBrowser;
class TConsoleView;
class TFrmQRCode;
class TResponseConsoleMessage;
class TResponseObject;

// One notification from the console to the engine: kind, text result, payload (owned by the
// console, valid only during the call).
using TNotificationCenter = std::function<void(TTypeHeader PTypeHeader, const QString &PValue,
                                               TResponseObject *PReturnClass)>;
// TOnErroInternal (sender, error text, detail) comes with the page script loader.

// The browser console: owner of the one browser that hosts WhatsApp Web and the only place that
// touches the page. Every engine operation becomes a script text run in the page's main frame;
// every answer comes back as a console line, parsed and handed to the engine. Drives the page
// lifecycle (connect, readiness, script injection, monitor, QR capture, ordered shutdown).
// One per process (FrmConsole). UI thread only, except postShutdown/postBrowserGone.
class TFrmConsole : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("Unit", "uRAdivov.Console")

public:
    // Posted events: the engine asks for the shutdown sequence; the browser has closed (posted
    // by the console itself, and by the engine as its fallback).
    static constexpr QEvent::Type WM_CONSOLE_SHUTDOWN = QEvent::Type(0x8000 + 0x101);
    static constexpr QEvent::Type WM_CONSOLE_BROWSER_GONE = QEvent::Type(0x8000 + 0xA06);

    static inline const QString kAboutBlank = QStringLiteral("about:blank");

    // Created hidden, not connected. browser: the page host to drive; null means Chromium
    // headless over the DevTools pipe, as the browser runtime settings describe it.
    explicit TFrmConsole(QObject *parent = nullptr, std::unique_ptr<TConsoleBrowser> browser = {});
    // Allows the QR window to close, stops the timers and notifies Th_Destroy.
    ~TFrmConsole() override;

    // ---- lifecycle ---------------------------------------------------------------------
    // Creates the browser and waits up to 15 s for it (servicing UI events). Throws
    // EngineError(TXT_ERROR_CREATE_BROWSER) after Th_Disconnected when it does not come up.
    void Connect();
    // Stops timers and monitor and closes the browser; FConectado ends false. Never throws.
    void DisConnect();
    // Stops the page (timers off, Th_Abort); the browser stays.
    void StopWebBrowser();
    // When connected: stops loading and reloads ignoring the cache.
    void ReloaderWeb();
    // The proxy dialog; applying relaunches the browser with the settings (counts as reload).
    bool ConfigureNetWork();
    void SetZoom(int Pvalue);

    // Thread-safe: post WM_CONSOLE_SHUTDOWN / WM_CONSOLE_BROWSER_GONE to this console.
    void postShutdown();
    void postBrowserGone();
    // The engine's fallback: make sure the browser ends, then ask the console to close (which
    // it refuses until the shutdown sequence allows it).
    void StartSentinel();

    // ---- QR code ------------------------------------------------------------------------
    void StartQrCode(TFormQrCodeType PQrCodeType, bool PViewForm);
    void StopQrCode(TFormQrCodeType PQrCodeType);
    void ProcessQrCode(TResponseObject *pClass);
    void ProcessPhoneBook(const QString &PCommand);
    void CaptureQrCodeWeb();
    void CaptureQrCodeForm();

    // ---- script execution ---------------------------------------------------------------
    // The single checked path into the page. Direct: evaluated at once (nothing waits for the
    // answer). Deferred: posted to the UI thread, run after the caller returned, only while
    // this console and its browser still exist. Throws EngineError(TXT_NOT_CONNECTED_SERVER)
    // when not connected; silent while the runtime is in its error state or there is no
    // browser yet.
    void ExecuteJS(const QString &PScript, bool direct, const QString &Purl = kAboutBlank,
                   int pStartline = 0);
    // Runs the text in the main frame at once, without any check (page script, monitor start).
    void ExecuteScriptNow(const QString &PScript, const QString &Purl = kAboutBlank,
                          int pStartline = 0);

    // ---- monitor and page ----------------------------------------------------------------
    void StartMonitor(int Seconds);
    void StopMonitor();
    void consoleClear();
    void CheckLoggedIn();
    void Logout();
    // Asks the page for a pairing code for the phone number (digits). The page script goes in
    // first: the page is still on its login screen, where the console has not injected it.
    void RequestPairingCode(const QString &digits);

    // ---- queries ------------------------------------------------------------------------
    void GetAllContacts(bool PIgnorarLeitura1 = false);
    void GetAllGroups(bool PIgnorarLeitura1 = false);
    void GetAllChats();
    void GetUnreadMessages();
    void GetBatteryLevel();
    void GetMyNumber();
    void CheckDelivered();
    void CheckIsConnected();
    void GetProfilePicThumbURL(const QString &AProfilePicThumbURL);
    void CheckIsValidNumber(const QString &vNumber);
    void NewCheckIsValidNumber(const QString &vNumber);

    // ---- reading and chat housekeeping --------------------------------------------------
    void ReadMessages(const QString &vID);
    void DeleteMessages(const QString &vID);
    void MarkUnread(const QString &vID);
    void ReadMessagesAndDelete(const QString &vID);

    // ---- sending ------------------------------------------------------------------------
    void Send(const QString &vNum, const QString &vText);
    void SendBase64(const QString &vBase64, const QString &vNum, const QString &vFileName,
                    const QString &vText);
    // The same with the content as a value handed to the page in pieces (a file's data URI is
    // read only then); the page receives the same call.
    void SendBase64(const TStreamedValue &content, const QString &vNum, const QString &vFileName,
                    const QString &vText);
    void SendLinkPreview(const QString &vNum, const QString &vLinkPreview, const QString &vText);
    void SendLocation(const QString &vNum, const QString &vLat, const QString &vLng,
                      const QString &vName, const QString &vAddress);
    void SendContact(const QString &vNumDest, const QString &vNum,
                     const QString &vNameContact = QString());
    void SendButtons(const QString &phoneNumber, const QString &titleText, const QString &buttons,
                     const QString &footerText, const QString &etapa = QString());
    void SendButtonList(const QString &phoneNumber, const QString &titleText1,
                        const QString &titleText2, const QString &titleButton,
                        const QString &options, const QString &etapa = QString());
    void SendPool(const QString &vGroupID, const QString &vTitle, const QString &vSurvey);

    // ---- groups -------------------------------------------------------------------------
    void CreateGroup(const QString &vGroupName, const QString &PParticipantNumber);
    void GroupAddParticipant(const QString &vIDGroup, const QString &vNumber);
    void GroupRemoveParticipant(const QString &vIDGroup, const QString &vNumber);
    void GroupPromoteParticipant(const QString &vIDGroup, const QString &vNumber);
    void GroupDemoteParticipant(const QString &vIDGroup, const QString &vNumber);
    void GroupLeave(const QString &vIDGroup);
    void GroupDelete(const QString &vIDGroup);
    void GroupJoinViaLink(const QString &vLinkGroup);
    void listGroupContacts(const QString &vIDGroup);
    void listGroupAdmins(const QString &vIDGroup);
    void getGroupInviteLink(const QString &vIDGroup);
    void revokeGroupInviteLink(const QString &vIDGroup);

    // ---- account ------------------------------------------------------------------------
    void setNewName(const QString &newName);
    void setNewStatus(const QString &newStatus);
    void getStatus(const QString &vTelefone);
    void CleanChat(const QString &vTelefone);
    void fGetMe();

    // ---- answers from the page ------------------------------------------------------------
    // The intake of one console line (filter, log, parse, route). Never throws.
    void OnConsoleMessage(const QString &message);
    // Routes one parsed envelope by kind.
    void DispatchConsoleMessage(TResponseConsoleMessage *message);

    // ---- properties ---------------------------------------------------------------------
    bool Conectado() const { return FConectado; }
    IConsoleOwner *OwnerForm() const { return FOwner; }
    // Throws EngineError(TXT_BROWSER_CLASS_MISSING) for an owner without a ready page script.
    void setOwnerForm(IConsoleOwner *value);
    TFrmQRCode *FormQrCode() const { return FrmQRCode.get(); }
    TChatList *ChatList() const { return FChatList.get(); }
    TOnErroInternal OnErrorInternal() const { return FOnErrorInternal; }
    void setOnErrorInternal(TOnErroInternal value) { FOnErrorInternal = std::move(value); }
    bool MonitorLowBattry() const { return FMonitorLowBattry; }
    void setMonitorLowBattry(bool value) { FMonitorLowBattry = value; }
    TNotificationCenter OnNotificationCenter() const { return FOnNotificationCenter; }
    void setOnNotificationCenter(TNotificationCenter value)
    {
        FOnNotificationCenter = std::move(value);
    }

    // The console window (the page shown as a picture, refreshed while shown) when the
    // desktop face provides one; headless there is none and these only keep the state.
    void Show();
    void Hide();
    bool Visible() const { return m_visible; }
    // A close request for the window: refused (the window only hides) until the shutdown
    // sequence allows it; then the console is destroyed once no call of it is running.
    bool FormCloseQuery();
    // The version label's hint: memory of this process and of the system.
    static QString MemoryHint();

    // State for the engine and tests.
    TFormQrCodeType FormType() const { return FFormType; }
    TTypeHeader HeaderAtual() const { return FHeaderAtual; }
    int PaginaId() const { return LPaginaId; }
    int Zoom() const { return Fzoom; }
    bool GettingContact() const { return FgettingContact; }
    bool GettingChats() const { return FgettingChats; }
    bool CanClose() const { return FCanClose; }
    // The browser failed, or the shutdown sequence was asked for or runs: nothing sent to
    // this console reaches a page any more.
    bool TearingDown() const { return m_browserFailed || m_shutdownPosted || m_shuttingDown; }
    TConsoleBrowser *browser() const { return m_browser.get(); }
    QTimer *TimerConnect() const { return FTimerConnect; }
    QTimer *TimerMonitoring() const { return FTimerMonitoring; }

    // How long Connect waits for the browser, and the shutdown for the browser's close.
    static constexpr int kConnectTimeoutMs = 15000;
    static constexpr int kShutdownWaitMs = 20000;
    void setConnectTimeoutMs(int ms) { m_connectTimeoutMs = ms; }

protected:
    bool event(QEvent *e) override;

private:
    // The page script as one text, its lines joined with CR LF; empty without an owner.
    QString pageScriptText() const;
    class BusyScope;
    static constexpr QEvent::Type kCloseRequest = QEvent::Type(0x8000 + 0x10);

    void run(const WapiCatalogue::Command &command,
             std::initializer_list<WapiCatalogue::Arg> args = {});
    // ExecuteJS for a script with a streamed value (direct or deferred as the command says).
    void runStreamed(const WapiCatalogue::Command &command, const TStreamedScript &script);
    void SendNotificationCenter(TTypeHeader PTypeHeader, TResponseObject *PReturnClass = nullptr);
    void notifyDirect(TTypeHeader kind, const QString &value, TResponseObject *object);
    void NotifyInitialized();
    void routeKind(TTypeHeader kind, const TResponseConsoleMessage &message, const QString &r);

    void OnTimerConnect();
    void OnTimerMonitoring();
    bool BatteryCheckDue();
    void OnTimerGetQrCode();
    void QrCodeFormClosed();
    void OnTitleChange(const QString &title);
    // The page's main document was replaced. Unasked for while logged in: the login is lost.
    void OnPageReplaced(const QString &url);
    // The page lost its login (reported by the page, or noticed): the engine disconnects.
    void LoginLost();
    void ApplyPageReadyLayout();
    void ResetConsoleLayout();
    void DetachBrowserEvents();

    void onBrowserCreated();
    void onBrowserClose();
    void onBrowserBeforeClose();
    void onBrowserGone(const QString &reason);
    void handleShutdown();
    void handleBrowserGone();
    void postBrowserGoneOnce();
    void releaseWhenIdle();
    void refreshPicture();
    bool runtimeInError() const;

    int LPaginaId = 0;
    int Fzoom = 1;
    bool FCanClose = false;
    bool FConectado = false;
    QTimer *FTimerConnect = nullptr;
    QTimer *FTimerMonitoring = nullptr;
    TNotificationCenter FOnNotificationCenter;
    int FCountBattery = 0;
    int FCountBatteryMax = 0;
    std::unique_ptr<TFrmQRCode> FrmQRCode;
    TFormQrCodeType FFormType = Ft_Desktop;
    TTypeHeader FHeaderAtual = Th_None;
    std::unique_ptr<TChatList> FChatList;
    bool FMonitorLowBattry = false;
    bool FgettingContact = false;
    bool FgettingChats = false;
    TOnErroInternal FOnErrorInternal;
    IConsoleOwner *FOwner = nullptr;

    std::unique_ptr<TConsoleBrowser> m_browser;
    std::unique_ptr<TConsoleView> m_view;
    QTimer *m_pictureTimer = nullptr;
    bool m_visible = false;
    int m_connectTimeoutMs = kConnectTimeoutMs;
    // Browser events still handled (cleared by DetachBrowserEvents).
    bool m_consoleEvents = true;
    bool m_titleEvents = true;
    // The page's current document reached the login (Th_Initialized) and nothing of ours has
    // replaced it since (logout, reload, relaunch, disconnect): a new document means the
    // phone or the page ended the login.
    bool m_pageLoggedIn = false;
    // Lifecycle of the browser and of the shutdown sequence.
    bool m_connecting = false;
    bool m_browserStarted = false;
    bool m_browserClosed = false;
    bool m_shuttingDown = false;
    bool m_browserFailed = false;
    std::atomic<bool> m_shutdownPosted{false};
    bool m_browserGonePosted = false;
    bool m_browserGoneHandled = false;
    bool m_destroyingSent = false;
    // Calls of this console on the stack (waits service UI events); it is destroyed only at 0.
    int m_busy = 0;
    bool m_releasePending = false;
};

// The process-wide console; the engine sets it when it creates the console. Cleared
// automatically when the console is destroyed, so no operation reaches a destroyed console.
extern QPointer<TFrmConsole> FrmConsole;
