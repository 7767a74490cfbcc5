#pragma once

#include "browser/console/IConsoleOwner.h"
#include "browser/console/RAdivovJS.h"
#include "browser/console/TFormQrCodeType.h"
#include "browser/console/TStatusType.h"
#include "engine/DelayedScheduler.h"
#include "engine/RAdivovAdjusteNumber.h"
#include "engine/RAdivovConfig.h"
#include "model/PageScriptReport.h"
#include "model/TTypeHeader.h"
#include "util/ServiceMetrics.h"
#include "util/TLanguageInject.h"
#include "util/TTranslatorInject.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

class TCEFConfig;
class TChatClass;
class TChatList;
class TClassAllGroupContacts;
class TConsoleBrowser;
class TFrmConsole;
class TGetMeClass;
class TPageScriptSelfCheck;
class TResponseObject;
class TResponseStatusMessage;
class TResultQRCodeClass;
class TRetornoAllContacts;
class TRetornoAllGroupAdmins;
class TRetornoAllGroups;
class TReturnCheckNumber;
class TReturnIncomingCall;

// The one object through which the rest of the system uses WhatsApp. Owns the engine settings,
// the number normaliser, the page script loader and the translator; creates, starts and tears
// down the browser console (FrmConsole) that hosts WhatsApp Web; turns public operations into
// console calls and the console's notifications into a status and events.
//
// Threads: everything runs on the UI thread except the queued operations (Send, SendFile,
// SendBase64, ... and Logtout), which may be called from any thread: their checks run on the
// caller's thread and their console calls later on the UI thread. Status() may be read from any
// thread. Events are raised on the UI thread only; a rejection found on another thread reaches
// OnErroAndWarning shortly after, on the UI thread.
class RAdivov : public QObject, public IConsoleOwner
{
    Q_OBJECT
    Q_CLASSINFO("Unit", "uRAdivov")

public:
    using TNotifyEvent = std::function<void(QObject *Sender)>;
    using TGetUnReadMessages = std::function<void(TChatList *Chats)>;
    using TGetUnReadMessagesFromMe = TGetUnReadMessages;
    using TOnAllGroupContacts = std::function<void(TClassAllGroupContacts *Contacts)>;
    using TOnAllContacts = std::function<void(TRetornoAllContacts *AllContacts)>;
    using TOnAllGroups = std::function<void(TRetornoAllGroups *AllGroups)>;
    using TOnAllGroupAdmins = std::function<void(TRetornoAllGroupAdmins *AllGroups)>;
    using TOnGetCheckIsConnected = std::function<void(QObject *Sender, bool Connected)>;
    using TOnGetCheckIsValidNumber =
        std::function<void(QObject *Sender, const QString &Number, bool IsValid)>;
    using TOnGetProfilePicThumb = std::function<void(QObject *Sender, const QString &Base64)>;
    using TOnGetQrCode = std::function<void(QObject *Sender, TResultQRCodeClass *QrCode)>;
    using TOnGetStatusMessage = std::function<void(TResponseStatusMessage *Result)>;
    using TOnGetInviteGroup = std::function<void(const QString &Invite)>;
    using TOnGetMe = std::function<void(TGetMeClass *vMe)>;
    using TOnNewCheckNumber = std::function<void(TReturnCheckNumber *vCheckNumber)>;
    using TOnGetIncomingCall = std::function<void(TReturnIncomingCall *incomingCall)>;
    // Our own page script: the pairing code, or (Code empty) why the page gave none.
    using TOnGetPairingCode = std::function<void(const QString &Code, const QString &Error)>;
    // Makes the browser the console drives; empty means Chromium (the program's own).
    using BrowserFactory = std::function<std::unique_ptr<TConsoleBrowser>()>;
    // Draws the delay of a delayed operation from Config.AutoDelay (milliseconds).
    using DelaySource = std::function<int(int autoDelay)>;

    static inline const QString kVersion = QStringLiteral("4.0.4.0");
    // Disconnect: the fallback runs once after this long without Inject_Destroy; the whole
    // wait ends after kDisconnectBoundMs whatever happens.
    static constexpr int kFallbackMs = 6000;
    static constexpr int kDisconnectBoundMs = 45000;
    static constexpr int kDestroyTimerMs = 4000;
    static constexpr int kReleaseGraceMs = 2000;
    // How long Disconnect waits for the page to take a logout before it shuts the page down.
    static constexpr int kLogoutDeliveryMs = 10000;
    // A logout whose page died opens the same profile in a new browser: how long it waits for
    // the old console to finish and for the new page to be logged in again.
    static constexpr int kLogoutRevivalMs = 60000;
    // Automatic recovery of a browser that failed while logged in (our own setting, off by
    // default): the first attempt at once, then doubling pauses up to the cap.
    static inline const QString kSectionBrowserRecovery = QStringLiteral("Configuracao Navegador");
    static inline const QString kKeyBrowserRecovery = QStringLiteral("Recuperar Navegador");
    // Queued operations wait while the page has this many commands unanswered: a burst of
    // sends is fed to the page as fast as it takes them, instead of piling up in the browser
    // while the UI thread spins on the backlog.
    static constexpr int kMaxPageBacklog = 64;
    static constexpr int kRecoveryFirstPauseMs = 1000;
    static constexpr int kRecoveryMaxPauseMs = 300000;
    // The texts of our own reports (the engine's language tables hold the specified ones).
    static inline const QString kDroppedOperations =
        QStringLiteral("%1 operação(ões) na fila descartada(s): o navegador não está disponível");
    static inline const QString kLogoutNotConfirmed = QStringLiteral(
        "Saída não confirmada: a conta pode continuar conectada (o celular a lista em "
        "Aparelhos conectados)");
    static inline const QString kRecoveryText = QStringLiteral("Recuperando o navegador");
    // The login page could not be loaded (our extension): reported once per console.
    static inline const QString kPageLoadFailedText =
        QStringLiteral("Não foi possível carregar o WhatsApp Web");
    // Reports of our own page script: a function that failed inside the page (function,
    // reason), and the page internals it could not find (names).
    static inline const QString kPageScriptErrorText =
        QStringLiteral("Falha no script da página em %1: %2");
    static inline const QString kMissingBindingsText =
        QStringLiteral("Script da página sem as ligações: %1");
    // The page script's function behind RequestPairingCode, as its error reports name it.
    static inline const QString kPairingFunction = QStringLiteral("requestPairingCode");

    // Throws EngineError("\r\n" + TXT_BROWSER_NOT_INITIALIZED) when the browser runtime was not
    // started. runtime defaults to GlobalCEFApp.
    explicit RAdivov(QObject *AOwner = nullptr, TCEFConfig *runtime = nullptr);
    // Stops the QR presentation and ends the console this engine created (nothing may call
    // into a destroyed engine); it does not log out.
    ~RAdivov() override;

    // After the owner applied its settings: starts the QR login when Config.AutoStart.
    void Loaded();

    // ---- lifecycle and status (UI thread) ---------------------------------------------------
    void FormQrCodeStart(bool PViewForm = false);
    void FormQrCodeStop();
    void FormQrCodeReloader();
    // TestConnect; with PRaise a false result throws EngineError(TXT_NOT_CONNECTED).
    bool Auth(bool PRaise = true) const;
    bool TestConnect() const { return Status() == Inject_Initialized; }
    bool Authenticated() const { return TestConnect(); }
    // Shuts the console down and waits for it (bounded). Throws EngineError(TXT_WAIT_CLOSING_APP)
    // while a shutdown is already under way. A logout queued before is delivered to the page
    // first.
    void Disconnect();
    // Disconnects with a progress window, then ends the application.
    void ShutDown(bool PWarning = false);
    // Queued, no delay: the page logs the account out. Any thread.
    void Logtout();
    QString StatusToStr() const;
    static QString StatusToStr(TStatusType status);
    void ClearQrCode();

    // Whether the browser is started again by itself when it fails while logged in
    // ("Configuracao Navegador" / "Recuperar Navegador"; read at each failure). Without the key
    // the default holds: off, on when a service manager supervises the program.
    static bool BrowserRecoveryEnabled();
    static void setBrowserRecoveryDefault(bool on);
    // A recovery is under way (scheduled, or started and not yet logged in again).
    bool RecoveringBrowser() const { return m_recovering; }

    // Whether the last logout reached the page (false also while one is pending).
    bool LogoutDelivered() const
    {
        return m_logoutDelivered && m_logoutsPending == 0 && !m_logoutAwaitingPage;
    }

    // ---- properties ---------------------------------------------------------------------------
    TStatusType Status() const override { return m_status.load(); }
    RAdivovConfig &Config() { return *FInjectConfig; }
    const RAdivovConfig &Config() const { return *FInjectConfig; }
    RAdivovJS &InjectJS() { return *FInjectJS; }
    // Shared by the calling threads of the queued operations: use it on the UI thread only.
    RAdivovAdjusteNumber &AjustNumber() { return *FAdjustNumber; }
    TFormQrCodeType FormQrCodeType() const { return FFormQrCodeType; }
    // Throws EngineError(TXT_NOT_AFTER_INIT_2) while Inject_Initialized.
    void setFormQrCodeType(TFormQrCodeType value);
    bool FormQrCodeShowing() const;
    TLanguageInject LanguageInject() const { return FLanguageInject; }
    void setLanguageInject(TLanguageInject value);
    QString MyNumber() const { return FMyNumber; }
    QString IsDelivered() const { return FIsDelivered; }
    int BatteryLevel() const { return FGetBatteryLevel; }
    QString Version() const { return Fversion; }
    TNotifyEvent OnLowBattery() const { return FOnLowBattery; }
    void setOnLowBattery(TNotifyEvent value);
    // The browser the next console drives (tests put a recording one here).
    void setBrowserFactory(BrowserFactory factory) { m_browserFactory = std::move(factory); }
    // Where delayed operations get their delay (drawDelay unless a test fixes it).
    void setDelaySource(DelaySource source) { m_delaySource = std::move(source); }
    // The pauses of ShutDown before and after the runtime ends (5000 ms each).
    void setShutDownPauseMs(int ms) { m_shutDownPauseMs = ms; }
    // How long a logout on a new page waits for the old console and the new page.
    void setLogoutRevivalMs(int ms) { m_logoutRevivalMs = ms; }
    // Queued operations not yet run (waiting for their delay or for the UI thread).
    std::size_t pendingOperations() const { return m_scheduler.pendingCount(); }

    // ---- entry points for the console, the settings and the script loader ---------------------
    void Int_OnNotificationCenter(TTypeHeader PTypeHeader, const QString &PValue,
                                  TResponseObject *PReturnClass);
    void Int_OnErroAndWarning(QObject *Sender, const QString &PError, const QString &PInfoAdc);

    // ---- outgoing operations: queued with the random delay, any thread ------------------------
    void Send(const QString &PNumberPhone, const QString &PMessage, const QString &PEtapa = {});
    void SendFile(const QString &PNumberPhone, const QString &PFileName,
                  const QString &PMessage = {});
    void SendBase64(const QString &vBase64, const QString &vNum, const QString &vFileName,
                    const QString &vMess);
    void SendLinkPreview(const QString &PNumberPhone, const QString &PVideoLink,
                         const QString &PMessage);
    void SendLocation(const QString &PNumberPhone, const QString &PLat, const QString &PLng,
                      const QString &PName, const QString &PAddress);
    void SendContact(const QString &PPhoneDestiny, const QString &PPhoneContact,
                     const QString &PNameContact = {});
    void SendButtons(const QString &phoneNumber, const QString &titleText, const QString &buttons,
                     const QString &footerText, const QString &etapa = {});
    void SendButtonList(const QString &phoneNumber, const QString &titleText1,
                        const QString &titleText2, const QString &titleButton,
                        const QString &options, const QString &etapa = {});
    void sendPool(const QString &PGroupID, const QString &PTitle, const QString &PSurvey);
    void markUnRead(const QString &vID);
    QString GetUnReadMessages();
    QString CheckDelivered();
    void createGroup(const QString &PGroupName, const QString &PParticipantNumber);

    // ---- queued without delay, any thread -----------------------------------------------------
    void GroupAddParticipant(const QString &PIDGroup, const QString &PNumber);
    void GroupRemoveParticipant(const QString &PIDGroup, const QString &PNumber);
    void GroupPromoteParticipant(const QString &PIDGroup, const QString &PNumber);
    void GroupDemoteParticipant(const QString &PIDGroup, const QString &PNumber);
    void GroupLeave(const QString &PIDGroup);
    void GroupDelete(const QString &PIDGroup);
    void GroupJoinViaLink(const QString &PLinkGroup);
    void GroupRemoveInviteLink(const QString &PIDGroup);
    void listGroupContacts(const QString &PIDGroup);
    void CheckIsValidNumber(const QString &PNumberPhone);
    void NewCheckIsValidNumber(const QString &PNumberPhone);

    // ---- direct: the console call runs before they return; from another thread they are
    // handed to the UI thread and waited for. A console failure reaches the caller. -------------
    void ReadMessages(const QString &vID);
    void deleteConversation(const QString &PNumberPhone);
    void CleanALLChat(const QString &PNumber);
    void GetGroupInviteLink(const QString &PIDGroup);
    void GetAllGroups();
    void GetAllContacts();
    void GetAllChats();
    void GetMe();
    void GetStatusContact(const QString &PNumber);
    void getProfilePicThumb(const QString &AProfilePicThumbURL);
    void SetProfileName(const QString &vName);
    void SetStatus(const QString &vStatus);
    void CheckIsConnected();
    void GetBatteryStatus();
    void ConsoleClear();
    // Asks the page (on its login screen) for a pairing code for a phone number of digits; the
    // answer comes as OnGetPairingCode. False when there is no console to ask. A console
    // failure reaches the caller.
    bool RequestPairingCode(const QString &digits);
    // The page script's last self-check (version and missing bindings); none before the first.
    // Any thread.
    std::optional<PageScriptReport> pageScriptReport() const;
    // The chat at Pindex of the console's last chat list; null when there is none. UI thread.
    TChatClass *GetChat(int Pindex) const;

    // ---- events (raised on the UI thread, only when assigned) ---------------------------------
    TNotifyEvent OnDisconnectedBrute;
    TGetUnReadMessages OnGetUnReadMessages;
    TGetUnReadMessagesFromMe OnGetUnReadMessagesFromMe;
    TOnAllGroupContacts OnGetAllGroupContacts;
    TOnAllContacts OnGetAllContactList;
    TOnAllGroups OnGetAllGroupList;
    TOnAllGroupAdmins OnGetAllGroupAdmins;
    // OnLowBattery: property above (the console asks for the level only while it is assigned).
    TNotifyEvent OnGetBatteryLevel;
    TOnGetCheckIsConnected OnIsConnected;
    TOnGetCheckIsValidNumber OnGetCheckIsValidNumber;
    TOnGetProfilePicThumb OnGetProfilePicThumb;
    TOnGetQrCode OnGetQrCode;
    TNotifyEvent OnUpdateJS;
    TGetUnReadMessages OnGetChatList;
    TNotifyEvent OnGetMyNumber;
    TNotifyEvent OnGetIsDelivered;
    TNotifyEvent OnGetStatus;
    TNotifyEvent OnConnected;
    TNotifyEvent OnDisconnected;
    TOnErroInternal OnErroAndWarning;
    TNotifyEvent OnAfterInjectJS;
    TNotifyEvent OnAfterInitialize;
    TOnGetStatusMessage OnGetStatusMessage;
    TOnGetInviteGroup OnGetInviteGroup;
    TOnGetMe OnGetMe;
    TOnNewCheckNumber OnNewGetNumber;
    TOnGetIncomingCall OnGetIncomingCall;
    // Our own page script: the pairing code answer; and every fault of the page script (a
    // PageScriptError, missing bindings once per page load), after OnErroAndWarning has
    // reported it, for the error log.
    TOnGetPairingCode OnGetPairingCode;
    TOnErroInternal OnPageScriptFault;

    // ---- IConsoleOwner --------------------------------------------------------------------
    QObject *ownerObject() override { return this; }
    bool InjectJSReady() const override;
    QStringList JSScript() const override;
    int ConfigSecondsMonitor() const override;
    int ConfigZoom() const override;
    void RaiseAfterInjectJS() override;
    bool HasOnGetQrCode() const override { return static_cast<bool>(OnGetQrCode); }
    void RaiseGetQrCode(TResultQRCodeClass *QrCode) override;
    void RaiseGetAllContactList(TRetornoAllContacts *AllContacts) override;
    void RaiseGetInviteGroup(const QString &Invite) override;
    void BrowserFailed(const QString &reason) override;
    void PageLoadFailed(const QString &url, const QString &error) override;
    // The login page's load error of the current console; empty while none. Any thread.
    QString pageLoadError() const;

    // Whether the application is ending (Qt is closing down, or ShutDown has run).
    bool applicationTerminating() const;
    // The random delay of a queued operation: a whole number of milliseconds in [0, autoDelay),
    // 0 when autoDelay is 0 or less.
    static int drawDelay(int autoDelay);

private:
    using ConsoleCall = std::function<void(TFrmConsole &console)>;
    using ParticipantCall = void (TFrmConsole::*)(const QString &, const QString &);
    using GroupCall = void (TFrmConsole::*)(const QString &);
    enum class Kind { Delayed, Undelayed };

    // Lifecycle helpers (RAdivov.cpp).
    bool StartConsole();
    TFrmConsole *createConsole();
    void SetConnectedState(bool value);
    void setStatus(TStatusType value);
    void notifyStatus(TStatusType value);
    void raiseStatus();
    void batteryReport(const QString &value);
    void dispatchPayloadEvent(TTypeHeader kind, TResponseObject *payload);
    // Our own page script's answers (RAdivovPageScript.cpp).
    void pageScriptAnswer(TTypeHeader kind, const QString &value, TResponseObject *payload);
    void pageScriptFault(const QString &text, const QString &detail);
    void pageScriptSelfCheck(const TPageScriptSelfCheck &check);
    void disconnectLater();
    void waitForShutdown(const QPointer<TFrmConsole> &console);
    void runFallback(const QPointer<TFrmConsole> &console);
    void onDestroyTimer();
    enum class LogoutOutcome { None, Delivered, PageLost, TimedOut };
    LogoutOutcome deliverPendingLogout(TFrmConsole &console);
    bool takePendingLogout();
    void runLogout(TFrmConsole &console);
    void runQueuedLogout();
    void watchLogout(TFrmConsole &console);
    void stopLogoutWatch();
    void logoutOnFreshPage();
    void shutDownConsole(const QPointer<TFrmConsole> &console);
    void noteDropped();
    void reportDropped();
    void scheduleRecovery(const QString &reason);
    void attemptRecovery();
    void cancelRecovery();

    // Operation helpers (RAdivovOperations.cpp).
    bool consoleExists() const;
    bool reachable() const;
    // The chat identifier for value; empty after reporting one without "@". A number that
    // cannot be normalised throws EngineError(TXT_INVALID_NUMBER) to the caller.
    QString number(const QString &value, const QString &prefix = {});
    bool required(const QString &value, const QString &detail);
    void report(const QString &text, const QString &detail);
    // A chat identifier puts a delayed operation in that chat's order: it runs its delay after
    // the chat's previous operation ran (DelayedScheduler chains), so a conversation is never
    // scrambled while different chats stay independent.
    void queue(Kind kind, ConsoleCall body, std::optional<SendKind> send = std::nullopt,
               const QString &chat = {});
    void queueSend(SendKind kind, const QString &chat, ConsoleCall body);
    void queueInChat(const QString &chat, ConsoleCall body);
    void queueParticipant(const QString &PIDGroup, const QString &PNumber, ParticipantCall call);
    void queueGroup(const QString &value, GroupCall call);
    void runQueued(const ConsoleCall &body, std::optional<SendKind> send);
    // Runs call on the UI thread (handing it over from another thread) with the console, when
    // there is one and, with testTerminating, the application is not ending.
    void direct(bool testTerminating, const ConsoleCall &call);

    TCEFConfig &m_runtime;
    std::unique_ptr<RAdivovConfig> FInjectConfig;
    std::unique_ptr<RAdivovJS> FInjectJS;
    std::unique_ptr<RAdivovAdjusteNumber> FAdjustNumber;
    std::unique_ptr<TTranslatorInject> FTranslatorInject;
    QTimer FDestroyTmr;
    TFormQrCodeType FFormQrCodeType = Ft_Http;
    QString FMyNumber;
    QString FIsDelivered;
    int FGetBatteryLevel = -1;
    QString Fversion;
    std::atomic<TStatusType> m_status{Server_Disconnected};
    bool FDestruido = false;
    // StartConsole is loading the page script (which pumps events) and creating the console;
    // a login asked for meanwhile joins it, wanting the QR code shown when m_joinedViewForm.
    bool m_consoleStarting = false;
    bool m_joinedViewForm = false;
    TLanguageInject FLanguageInject = TL_Portugues_BR;
    TNotifyEvent FOnLowBattery;

    // The console as the calling threads of queued operations see it (FrmConsole itself
    // belongs to the UI thread).
    std::atomic<bool> m_consoleExists{false};
    // The console this engine created, and the one its last Disconnect shut down.
    QPointer<TFrmConsole> m_console;
    QPointer<TFrmConsole> m_disconnected;
    // The number normaliser keeps a record of its last call: one caller at a time.
    mutable std::mutex m_numberMutex;
    DelayedScheduler m_scheduler;
    BrowserFactory m_browserFactory;
    DelaySource m_delaySource = &RAdivov::drawDelay;
    int m_shutDownPauseMs = 5000;
    std::atomic<bool> m_shutDown{false}; // read by the calling threads of queued operations
    bool m_fallbackDone = false;

    // Logouts queued and not yet run; a logout run whose arrival the page has not shown yet.
    std::atomic<int> m_logoutsPending{0};
    bool m_logoutAwaitingPage = false;
    bool m_logoutDelivered = false;
    QString m_logoutToken;
    QMetaObject::Connection m_logoutWatch;
    QMetaObject::Connection m_logoutTitleWatch;
    // The last browser failed while logged in: its profile may still hold the login, so a
    // logout needs a page on it again.
    std::atomic<bool> m_failedLoggedIn{false};
    // A logout was asked for since the last login started: nothing may log in again by itself.
    std::atomic<bool> m_logoutRequested{false};
    int m_logoutRevivalMs = kLogoutRevivalMs;

    // The last self-check, read by request threads; whether this page load's missing bindings
    // were reported (a new console or a reload is a new page load).
    mutable std::mutex m_pageScriptMutex;
    mutable std::mutex m_pageLoadMutex; // /health reads the error on a request thread
    QString m_pageLoadError;
    std::optional<PageScriptReport> m_pageScript;
    bool m_missingReported = false;

    // Queued operations that found no usable console since the last report.
    int m_dropped = 0;

    // Automatic recovery.
    QTimer m_recoveryTimer;
    std::atomic<bool> m_recovering{false}; // read by /health on a request thread
    int m_recoveryAttempts = 0;
};
