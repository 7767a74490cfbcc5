// The engine's lifecycle: creation, status, the console's start and shutdown, the QR
// presentation and the dispatch of the console's notifications. The operations are in
// RAdivovOperations.cpp.

#include "engine/RAdivov.h"

#include "browser/console/TCEFConfig.h"
#include "browser/console/TConsoleBrowser.h"
#include "browser/console/TFrmConsole.h"
#include "browser/console/TFrmQRCode.h"
#include "engine/TShutDownProgressView.h"
#include "model/TChatList.h"
#include "model/TClassAllGroupContacts.h"
#include "model/TGetMeClass.h"
#include "model/TResponseCheckIsConnected.h"
#include "model/TResponseCheckIsValidNumber.h"
#include "model/TResponseGetProfilePicThumb.h"
#include "model/TResponseStatusMessage.h"
#include "model/TResultQRCodeClass.h"
#include "model/TRetornoAllContacts.h"
#include "model/TRetornoAllGroupAdmins.h"
#include "model/TRetornoAllGroups.h"
#include "model/TReturnCheckNumber.h"
#include "model/TReturnIncomingCall.h"
#include "util/EngineError.h"
#include "util/Helpers.h"
#include "util/IniStore.h"
#include "util/TEngineTexts.h"
#include "util/UiThread.h"
#include "util/UserPrompt.h"

#include <QCoreApplication>
#include <QDebug>
#include <QElapsedTimer>
#include <QScopeGuard>
#include <QUuid>
#include <utility>

namespace {

constexpr std::pair<TTypeHeader, TStatusType> kStatusSteps[] = {
    {Th_Abort, Server_Disconnected},
    {Th_GetQrCodeForm, Server_ConnectingReaderCode},
    {Th_Disconnecting, Server_Disconnecting},
    {Th_Connecting, Server_Connecting},
    {Th_ConnectingNoPhone, Server_ConnectingNoPhone},
    {Th_Destroy, Inject_Destroy},
    {Th_Destroying, Inject_Destroying},
};

void showError(TTextKey key)
{
    UserPrompt::instance().message(UserPrompt::Kind::Error, QCoreApplication::applicationName(),
                                   EngineText(key));
}

} // namespace

// ---- creation and destruction --------------------------------------------------------------

RAdivov::RAdivov(QObject *AOwner, TCEFConfig *runtime)
    : QObject(AOwner), m_runtime(runtime ? *runtime : *GlobalCEFApp)
{
    setObjectName(QStringLiteral("Inject"));
    FDestroyTmr.setInterval(kDestroyTimerMs);
    connect(&FDestroyTmr, &QTimer::timeout, this,
            [this] { UiThread::guarded("RAdivov destroy timer", [this] { onDestroyTimer(); }); });
    m_scheduler.setGate([this] {
        const TFrmConsole *console = FrmConsole;
        return !console || !console->browser() ||
               console->browser()->pendingCommands() < kMaxPageBacklog;
    });
    m_recoveryTimer.setSingleShot(true);
    connect(&m_recoveryTimer, &QTimer::timeout, this,
            [this] { UiThread::guarded("RAdivov recovery", [this] { attemptRecovery(); }); });

    FTranslatorInject = std::make_unique<TTranslatorInject>();
    FDestruido = false;
    FGetBatteryLevel = -1;
    FFormQrCodeType = Ft_Http;
    FLanguageInject = TL_Portugues_BR;
    FTranslatorInject->SetTranslator(FLanguageInject);
    Fversion = kVersion;
    m_status = Server_Disconnected;

    if (!m_runtime.initialized())
        throw EngineError(QStringLiteral("\r\n") + EngineText(TXT_BROWSER_NOT_INITIALIZED));

    FInjectConfig = std::make_unique<RAdivovConfig>();
    FInjectConfig->OnNotificationCenter = [this](TTypeHeader h, const QString &v,
                                                 TResponseObject *o) {
        Int_OnNotificationCenter(h, v, o);
    };
    FInjectConfig->AutoDelay = 1000;
    FInjectConfig->SecondsMonitor = 3;
    FInjectConfig->SetLowBatteryIs(30);

    FAdjustNumber = std::make_unique<RAdivovAdjusteNumber>();

    FInjectJS = std::make_unique<RAdivovJS>(nullptr, &m_runtime);
    FInjectJS->OnUpdateJS = [this](QObject *) {
        if (OnUpdateJS)
            OnUpdateJS(this);
    };
    FInjectJS->OnErrorInternal = [this](QObject *sender, const QString &error,
                                        const QString &detail) {
        Int_OnErroAndWarning(sender, error, detail);
    };
}

RAdivov::~RAdivov()
{
    // The console calls back into its owner: from here on it must not reach this engine.
    TFrmConsole *console = m_console;
    if (console) {
        console->setOnNotificationCenter({});
        console->setOnErrorInternal({});
    }
    UiThread::guarded("RAdivov destroy", [this] { FormQrCodeStop(); });
    FDestroyTmr.stop();
    m_recoveryTimer.stop();
    m_scheduler.clear();
    // ...nor outlive it.
    if ((console = m_console)) {
        console->setOwnerForm(nullptr);
        if (FrmConsole == console)
            FrmConsole = nullptr;
        delete console;
    }
}

void RAdivov::Loaded()
{
    if (FInjectConfig->AutoStart)
        FormQrCodeStart(false);
}

// ---- status --------------------------------------------------------------------------------

QString RAdivov::StatusToStr(TStatusType status)
{
    switch (status) {
    case Inject_Initialized:
        return EngineText(TXT_CONNECTED_OK);
    case Inject_Initializing:
        return EngineText(TXT_INITIALIZING_SERVER);
    case Inject_Destroying:
        return EngineText(TXT_DESTROYING);
    case Inject_Destroy:
        return EngineText(TXT_FINISHED);
    case Server_Disconnected:
        return EngineText(TXT_NOT_CONNECTED);
    case Server_Disconnecting:
        return EngineText(TXT_DISCONNECTED);
    case Server_Connected:
        return EngineText(TXT_SERVER_CONNECTED);
    case Server_ConnectedDown:
        return EngineText(TXT_LOGOUT_BY_PHONE);
    case Server_Connecting:
        return EngineText(TXT_WAIT_CONNECTING);
    case Server_ConnectingNoPhone:
        return EngineText(TXT_PHONE_OFF);
    case Server_ConnectingReaderCode:
        return EngineText(TXT_WAITING_QR_SCAN);
    case Server_TimeOut:
        return EngineText(TXT_CONNECT_TIMEOUT);
    }
    return QString();
}

QString RAdivov::StatusToStr() const
{
    return StatusToStr(Status());
}

bool RAdivov::Auth(bool PRaise) const
{
    const bool result = TestConnect();
    if (PRaise && !result)
        throw EngineError(EngineText(TXT_NOT_CONNECTED));
    return result;
}

void RAdivov::setStatus(TStatusType value)
{
    m_status = value;
}

void RAdivov::raiseStatus()
{
    if (OnGetStatus)
        OnGetStatus(this);
}

void RAdivov::notifyStatus(TStatusType value)
{
    setStatus(value);
    raiseStatus();
}

bool RAdivov::applicationTerminating() const
{
    return m_shutDown || QCoreApplication::closingDown() || !QCoreApplication::instance();
}

// ---- properties ----------------------------------------------------------------------------

void RAdivov::setLanguageInject(TLanguageInject value)
{
    FLanguageInject = value;
    FTranslatorInject->SetTranslator(value);
}

void RAdivov::setOnLowBattery(TNotifyEvent value)
{
    FOnLowBattery = std::move(value);
    if (TFrmConsole *console = FrmConsole)
        console->setMonitorLowBattry(static_cast<bool>(FOnLowBattery));
}

bool RAdivov::FormQrCodeShowing() const
{
    try {
        TFrmConsole *console = FrmConsole;
        if (!console)
            return false;
        switch (FFormQrCodeType) {
        case Ft_Desktop:
            return console->FormQrCode() && console->FormQrCode()->Visible();
        case Ft_Http:
            return console->Visible();
        case Ft_None:
            return false;
        }
    } catch (...) {
        // a window that cannot be asked counts as not shown
    }
    return false;
}

void RAdivov::setFormQrCodeType(TFormQrCodeType value)
{
    if (value == FFormQrCodeType)
        return;
    if (Status() == Inject_Initialized)
        throw EngineError(EngineText(TXT_NOT_AFTER_INIT_2));
    // The type and the status change even when stopping the page fails.
    struct Apply
    {
        RAdivov *self;
        TFormQrCodeType value;
        ~Apply()
        {
            self->FFormQrCodeType = value;
            self->setStatus(Server_Disconnected);
        }
    } apply{this, value};
    ClearQrCode();
    if (TFrmConsole *console = FrmConsole)
        console->StopWebBrowser();
}

// ---- IConsoleOwner -------------------------------------------------------------------------

bool RAdivov::InjectJSReady() const
{
    return FInjectJS && FInjectJS->Ready();
}

QStringList RAdivov::JSScript() const
{
    return FInjectJS ? FInjectJS->JSScript() : QStringList();
}

int RAdivov::ConfigSecondsMonitor() const
{
    return FInjectConfig->SecondsMonitor;
}

int RAdivov::ConfigZoom() const
{
    return FInjectConfig->Zoom();
}

void RAdivov::RaiseAfterInjectJS()
{
    if (OnAfterInjectJS)
        OnAfterInjectJS(this);
}

void RAdivov::RaiseGetQrCode(TResultQRCodeClass *QrCode)
{
    if (OnGetQrCode)
        OnGetQrCode(this, QrCode);
}

void RAdivov::RaiseGetAllContactList(TRetornoAllContacts *AllContacts)
{
    if (OnGetAllContactList)
        OnGetAllContactList(AllContacts);
}

void RAdivov::RaiseGetInviteGroup(const QString &Invite)
{
    if (OnGetInviteGroup)
        OnGetInviteGroup(Invite);
}

// ---- the console's start -------------------------------------------------------------------

TFrmConsole *RAdivov::createConsole()
{
    FDestruido = false;
    m_missingReported = false;
    {
        std::lock_guard lock(m_pageLoadMutex);
        m_pageLoadError.clear(); // a new browser, a new attempt at the page
    }
    auto *console = new TFrmConsole(nullptr, m_browserFactory ? m_browserFactory() : nullptr);
    try {
        console->setOwnerForm(this);
    } catch (...) {
        delete console;
        throw;
    }
    FrmConsole = console;
    m_console = console;
    m_consoleExists = true;
    connect(console, &QObject::destroyed, this, [this](QObject *gone) {
        if (FrmConsole == gone)
            FrmConsole = nullptr;
        m_consoleExists = !FrmConsole.isNull();
    });
    // Notifications of a console this engine has let go of (a disconnect that gave up waiting)
    // must not move the status of the next one.
    console->setOnNotificationCenter(
        [this, console](TTypeHeader h, const QString &v, TResponseObject *o) {
            if (FrmConsole && FrmConsole != console)
                return;
            Int_OnNotificationCenter(h, v, o);
        });
    console->setMonitorLowBattry(static_cast<bool>(FOnLowBattery));
    console->setOnErrorInternal(
        [this](QObject *sender, const QString &error, const QString &detail) {
            Int_OnErroAndWarning(sender, error, detail);
        });
    return console;
}

bool RAdivov::StartConsole()
{
    if (m_runtime.ErrorInt())
        return !FrmConsole.isNull();
    // The script download below pumps events; whatever asks for a console meanwhile must not
    // create a second one.
    if (m_consoleStarting)
        return !FrmConsole.isNull();
    if (!FrmConsole) {
        m_consoleStarting = true;
        const auto started = qScopeGuard([this] { m_consoleStarting = false; });
        try {
            FInjectJS->UpdateNow();
            if (FInjectJS->Ready())
                createConsole()->Connect();
        } catch (const std::exception &e) {
            qWarning().noquote() << "RAdivov: the console did not start:" << e.what();
            return false;
        }
    }
    return !FrmConsole.isNull();
}

void RAdivov::FormQrCodeStart(bool PViewForm)
{
    if (applicationTerminating())
        return;
    m_logoutRequested = false; // a login asked for
    // A login asked for while one is starting joins it: the starting one shows the QR code.
    if (m_consoleStarting) {
        m_joinedViewForm = m_joinedViewForm || PViewForm;
        return;
    }
    const bool hadConsole = !FrmConsole.isNull();
    const TStatusType status = Status();
    // A console whose browser failed is still being torn down although the status does not
    // say so yet: a login now would land on it and be lost.
    const bool tearingDown = hadConsole && FrmConsole->TearingDown();
    if (status == Inject_Destroying || status == Server_Disconnecting || tearingDown) {
        showError(TXT_PREVIOUS_LOGIN_CLOSING);
        return;
    }
    if (status == Inject_Destroy || status == Server_Disconnected) {
        const bool started = StartConsole();
        PViewForm = std::exchange(m_joinedViewForm, false) || PViewForm;
        if (!started) {
            showError(TXT_CONSOLE_NO_SCRIPT);
            return;
        }
        if (hadConsole)
            FormQrCodeReloader();
    } else {
        PViewForm = true;
    }
    WaitPumpingMessages(30);
    if (TFrmConsole *console = FrmConsole)
        console->StartQrCode(FFormQrCodeType, PViewForm);
}

void RAdivov::FormQrCodeStop()
{
    if (TFrmConsole *console = FrmConsole)
        console->StopQrCode(FFormQrCodeType);
}

void RAdivov::FormQrCodeReloader()
{
    m_missingReported = false;
    if (TFrmConsole *console = FrmConsole)
        console->ReloaderWeb();
}

void RAdivov::ClearQrCode()
{
    if (!OnGetQrCode)
        return;
    TResultQRCodeClass empty(QStringLiteral("{\"result\":[]}"));
    OnGetQrCode(this, &empty);
}

void RAdivov::SetConnectedState(bool value)
{
    const TStatusType status = Status();
    if (value && status == Server_Connected)
        return;
    if (value) {
        setStatus(Server_Connected);
        if (TFrmConsole *console = FrmConsole; console && console->FormQrCode())
            console->FormQrCode()->FTimerGetQrCode->stop();
        if (OnConnected)
            OnConnected(this);
    } else if (status == Server_Connected) {
        setStatus(Server_Disconnected);
        if (TFrmConsole *console = FrmConsole)
            console->DisConnect();
        if (OnDisconnected)
            OnDisconnected(this);
    }
    raiseStatus();
}

// ---- notifications -------------------------------------------------------------------------

void RAdivov::Int_OnErroAndWarning(QObject *Sender, const QString &PError, const QString &PInfoAdc)
{
    if (OnErroAndWarning)
        OnErroAndWarning(Sender, PError, PInfoAdc);
}

void RAdivov::batteryReport(const QString &value)
{
    bool ok = false;
    const int level = value.toInt(&ok);
    FGetBatteryLevel = ok ? level : -1;
    if (!FOnLowBattery)
        return;
    if (FGetBatteryLevel <= FInjectConfig->LowBatteryIs())
        FOnLowBattery(this);
    else if (OnGetBatteryLevel)
        OnGetBatteryLevel(this);
}

// The events whose payload is handed on as it came (nothing when it is of another class).
template <class Payload, class Event>
static void raisePayload(const Event &event, TResponseObject *payload)
{
    if (event)
        event(dynamic_cast<Payload *>(payload));
}

void RAdivov::dispatchPayloadEvent(TTypeHeader kind, TResponseObject *payload)
{
    switch (kind) {
    case Th_getAllGroups:
        raisePayload<TRetornoAllGroups>(OnGetAllGroupList, payload);
        break;
    case Th_getAllGroupAdmins:
        raisePayload<TRetornoAllGroupAdmins>(OnGetAllGroupAdmins, payload);
        break;
    case Th_GetAllGroupContacts:
        raisePayload<TClassAllGroupContacts>(OnGetAllGroupContacts, payload);
        break;
    case Th_GetStatusMessage:
        raisePayload<TResponseStatusMessage>(OnGetStatusMessage, payload);
        break;
    case Th_GetMe:
        raisePayload<TGetMeClass>(OnGetMe, payload);
        break;
    case Th_NewCheckIsValidNumber:
        raisePayload<TReturnCheckNumber>(OnNewGetNumber, payload);
        break;
    case Th_GetIncomingCall:
        raisePayload<TReturnIncomingCall>(OnGetIncomingCall, payload);
        break;
    default:
        break;
    }
}

void RAdivov::Int_OnNotificationCenter(TTypeHeader PTypeHeader, const QString &PValue,
                                       TResponseObject *PReturnClass)
{
    TFrmConsole *console = FrmConsole;
    switch (PTypeHeader) {
    case Th_AlterConfig:
        if (console)
            console->SetZoom(FInjectConfig->Zoom());
        break;
    case Th_GetCheckIsValidNumber:
        if (auto *answer = dynamic_cast<TResponseCheckIsValidNumber *>(PReturnClass);
            console && answer && OnGetCheckIsValidNumber)
            OnGetCheckIsValidNumber(this, answer->number, answer->result);
        break;
    case Th_GetProfilePicThumb:
        if (auto *answer = dynamic_cast<TResponseGetProfilePicThumb *>(PReturnClass);
            console && answer && OnGetProfilePicThumb)
            OnGetProfilePicThumb(this, answer->Base64);
        break;
    case Th_GetCheckIsConnected:
        if (auto *answer = dynamic_cast<TResponseCheckIsConnected *>(PReturnClass);
            console && answer && OnIsConnected)
            OnIsConnected(this, answer->result);
        break;
    case Th_GetAllChats:
    case Th_GetUnreadMessages:
    case Th_getUnreadMessagesFromMe: {
        auto *chats = dynamic_cast<TChatList *>(PReturnClass);
        if (!chats)
            throw EngineError(EngineText(TXT_UNKNOWN_ERROR) +
                              QStringLiteral(" in Int_OnNotificationCenter"));
        const TGetUnReadMessages &event = PTypeHeader == Th_GetAllChats ? OnGetChatList
                                          : PTypeHeader == Th_GetUnreadMessages
                                              ? OnGetUnReadMessages
                                              : OnGetUnReadMessagesFromMe;
        if (event)
            event(chats);
        break;
    }
    case Th_ConnectedDown:
        notifyStatus(Server_ConnectedDown);
        disconnectLater();
        break;
    case Th_ForceDisconnect:
        if (OnDisconnectedBrute)
            OnDisconnectedBrute(this);
        disconnectLater();
        break;
    case Th_Initialized:
        m_failedLoggedIn = false;
        if (m_recovering) {
            cancelRecovery();
            Int_OnErroAndWarning(this, kRecoveryText, QStringLiteral("navegador recuperado"));
        }
        setStatus(Inject_Initialized);
        if (OnAfterInitialize)
            OnAfterInitialize(this);
        raiseStatus();
        break;
    case Th_Initializing:
        if (!console)
            break;
        console->GetMyNumber();
        WaitPumpingMessages(40);
        if (TFrmConsole *still = FrmConsole)
            still->GetAllContacts(true);
        raiseStatus();
        break;
    case Th_getAllGroups:
    case Th_getAllGroupAdmins:
    case Th_GetAllGroupContacts:
    case Th_GetStatusMessage:
    case Th_GetMe:
    case Th_NewCheckIsValidNumber:
    case Th_GetIncomingCall:
        dispatchPayloadEvent(PTypeHeader, PReturnClass);
        break;
    case Th_GetMyNumber:
        FMyNumber = FAdjustNumber->FormatOut(PValue);
        if (OnGetMyNumber)
            OnGetMyNumber(this);
        break;
    case Th_getIsDelivered:
        FIsDelivered = FAdjustNumber->FormatOut(PValue);
        if (OnGetIsDelivered)
            OnGetIsDelivered(this);
        break;
    case Th_GetBatteryLevel:
        batteryReport(PValue);
        break;
    case Th_PageScriptError:
    case Th_SelfCheck:
    case Th_GetPairingCode:
        pageScriptAnswer(PTypeHeader, PValue, PReturnClass);
        break;
    case Th_Connected:
        SetConnectedState(true);
        break;
    case Th_Disconnected:
        SetConnectedState(false);
        ClearQrCode();
        break;
    default:
        // The notifications that only move the status.
        for (const auto &[header, status] : kStatusSteps)
            if (header == PTypeHeader)
                notifyStatus(status);
        break;
    }
}

// A disconnect asked for by the page runs once the notification has returned: the console
// must not be shut down and destroyed under its own call.
void RAdivov::disconnectLater()
{
    QMetaObject::invokeMethod(
        this,
        [this] {
            UiThread::guarded("RAdivov disconnect", [this] {
                const TStatusType status = Status();
                if (status != Inject_Destroying && status != Server_Disconnecting)
                    Disconnect();
            });
        },
        Qt::QueuedConnection);
}

// ---- disconnect ----------------------------------------------------------------------------

void RAdivov::Disconnect()
{
    const TStatusType status = Status();
    if (status == Inject_Destroying || status == Server_Disconnecting)
        throw EngineError(EngineText(TXT_WAIT_CLOSING_APP));
    if (FDestruido)
        return;
    FDestruido = true;
    cancelRecovery(); // a disconnect asked for is never undone
    bool freshPage = false;
    if (TFrmConsole *console = FrmConsole) {
        QPointer<TFrmConsole> watched(console);
        const LogoutOutcome outcome = deliverPendingLogout(*console);
        freshPage = outcome == LogoutOutcome::PageLost;
        if (outcome == LogoutOutcome::TimedOut)
            Int_OnErroAndWarning(this, kLogoutNotConfirmed, QStringLiteral("Logtout"));
        if (watched)
            shutDownConsole(watched);
    } else if (m_failedLoggedIn && m_logoutsPending.exchange(0) > 0) {
        freshPage = true; // the page died before the logout: it still needs one
    }
    if (freshPage)
        logoutOnFreshPage();
    FDestroyTmr.start();
}

void RAdivov::shutDownConsole(const QPointer<TFrmConsole> &console)
{
    m_disconnected = console;
    console->postShutdown();
    waitForShutdown(console);
}

void RAdivov::waitForShutdown(const QPointer<TFrmConsole> &console)
{
    m_fallbackDone = false;
    // A timer, so the fallback also runs while the console's own shutdown waits.
    QTimer fallback;
    fallback.setSingleShot(true);
    connect(&fallback, &QTimer::timeout, this, [this, console] {
        UiThread::guarded("RAdivov disconnect fallback", [&] { runFallback(console); });
    });
    fallback.start(kFallbackMs);
    QElapsedTimer clock;
    clock.start();
    qint64 finishedAt = -1;
    for (;;) {
        WaitPumpingMessages(10);
        if (Status() == Inject_Destroy || !console)
            return;
        // Finished, and destroyed as soon as no call of it is running: a call below us may hold
        // it, so wait for that only briefly.
        if (console->CanClose() && finishedAt < 0)
            finishedAt = clock.elapsed();
        if (finishedAt >= 0 && clock.elapsed() - finishedAt >= kReleaseGraceMs)
            return;
        if (clock.elapsed() >= kDisconnectBoundMs)
            break;
    }
    // The console never finished: let go of it so that a new login starts afresh.
    qWarning("RAdivov: the console did not finish its shutdown in time");
    if (FrmConsole == console)
        FrmConsole = nullptr;
    m_consoleExists = !FrmConsole.isNull();
    notifyStatus(Inject_Destroy);
    Int_OnErroAndWarning(this, EngineText(TXT_WAIT_CLOSING_APP), QStringLiteral("Disconnect"));
}

// The browser did not report its end: end its process (politely, then by force), then tell
// the console the browser is gone so its shutdown completes.
void RAdivov::runFallback(const QPointer<TFrmConsole> &console)
{
    if (m_fallbackDone || !console || Status() == Inject_Destroy)
        return;
    m_fallbackDone = true;
    console->StartSentinel();
    WaitPumpingMessages(1000);
    if (console)
        console->postBrowserGone();
}

void RAdivov::onDestroyTimer()
{
    FDestroyTmr.stop();
    // Only the console that was shut down; a console of a newer login stays.
    if (FrmConsole && FrmConsole == m_disconnected) {
        FrmConsole = nullptr;
        m_consoleExists = false;
    }
}

// ---- logout --------------------------------------------------------------------------------

void RAdivov::runLogout(TFrmConsole &console)
{
    m_logoutDelivered = false;
    try {
        watchLogout(console);
        console.Logout();
        // Runs after the logout script in the same page: its line proves the script ran.
        console.ExecuteJS(QStringLiteral("console.log(\"%1\");").arg(m_logoutToken), true);
    } catch (const std::exception &e) {
        stopLogoutWatch();
        const auto *engineError = dynamic_cast<const EngineError *>(&e);
        Int_OnErroAndWarning(this,
                             engineError ? engineError->text() : EngineText(TXT_UNKNOWN_ERROR),
                             QStringLiteral("Logtout"));
    }
}

// The queued logout: on the live page, or, when the page died logged in, on a new one.
void RAdivov::runQueuedLogout()
{
    cancelRecovery(); // a logout is never undone by a recovery
    if (!takePendingLogout())
        return; // delivered by a Disconnect already
    TFrmConsole *console = FrmConsole;
    if (console && !console->TearingDown())
        runLogout(*console);
    else if (m_failedLoggedIn)
        logoutOnFreshPage();
    else
        noteDropped();
}

// The page shows the logout arrived by running the line after it, or by reloading (the new
// document's title).
void RAdivov::watchLogout(TFrmConsole &console)
{
    stopLogoutWatch();
    m_logoutToken = QStringLiteral("RAdivov logout ") + QUuid::createUuid().toString(QUuid::Id128);
    m_logoutAwaitingPage = true;
    TConsoleBrowser *browser = console.browser();
    const auto delivered = [this] {
        stopLogoutWatch();
        m_logoutDelivered = true;
    };
    m_logoutWatch = connect(browser, &TConsoleBrowser::ConsoleMessage, this,
                            [this, delivered](const QString &line) {
                                if (line == m_logoutToken)
                                    delivered();
                            });
    m_logoutTitleWatch = connect(browser, &TConsoleBrowser::TitleChange, this,
                                 [delivered](const QString &) { delivered(); });
}

void RAdivov::stopLogoutWatch()
{
    m_logoutAwaitingPage = false;
    QObject::disconnect(m_logoutWatch);
    QObject::disconnect(m_logoutTitleWatch);
}

bool RAdivov::takePendingLogout()
{
    int pending = m_logoutsPending.load();
    while (pending > 0 && !m_logoutsPending.compare_exchange_weak(pending, pending - 1)) {
    }
    return pending > 0;
}

// Before the shutdown detaches the page: a queued logout runs now, and the page gets the time
// to take it. A page that dies meanwhile (or had died) is told apart from one that does not
// take the logout: the first needs a new page, the second is reported by the caller.
RAdivov::LogoutOutcome RAdivov::deliverPendingLogout(TFrmConsole &console)
{
    const bool pending = m_logoutsPending.exchange(0) > 0;
    if (console.TearingDown()) {
        const bool wanted = pending || m_logoutAwaitingPage;
        stopLogoutWatch();
        return wanted && m_failedLoggedIn ? LogoutOutcome::PageLost : LogoutOutcome::None;
    }
    if (pending)
        runLogout(console);
    if (!m_logoutAwaitingPage)
        return pending && m_logoutDelivered ? LogoutOutcome::Delivered : LogoutOutcome::None;
    QPointer<TFrmConsole> watched(&console);
    QElapsedTimer clock;
    clock.start();
    while (m_logoutAwaitingPage && watched && !watched->TearingDown() &&
           clock.elapsed() < kLogoutDeliveryMs)
        WaitPumpingMessages(10);
    if (!m_logoutAwaitingPage)
        return LogoutOutcome::Delivered;
    stopLogoutWatch();
    if (!watched || watched->TearingDown())
        return m_failedLoggedIn ? LogoutOutcome::PageLost : LogoutOutcome::None;
    return LogoutOutcome::TimedOut;
}

// The page died while the account was logged in: the login is still in the profile (and the
// phone still lists the device). The same profile is opened in a new browser, the page logs
// in from it, takes the logout, and the browser is closed again. Only when that fails too is
// the logout reported as not confirmed.
void RAdivov::logoutOnFreshPage()
{
    m_logoutsPending = 0;
    m_logoutDelivered = false;
    QElapsedTimer clock;
    clock.start();
    // The failed console holds the profile until its browser is gone.
    while (FrmConsole && clock.elapsed() < m_logoutRevivalMs)
        WaitPumpingMessages(10);
    bool delivered = false;
    if (!FrmConsole && StartConsole()) {
        QPointer<TFrmConsole> console = FrmConsole.data();
        FDestruido = true; // ended here: a Disconnect meanwhile has nothing to do
        clock.restart();
        while (console && !console->TearingDown() && Status() != Inject_Initialized &&
               clock.elapsed() < m_logoutRevivalMs)
            WaitPumpingMessages(10);
        if (console && !console->TearingDown() && Status() == Inject_Initialized) {
            ++m_logoutsPending;
            delivered = deliverPendingLogout(*console) == LogoutOutcome::Delivered;
        }
        if (console)
            shutDownConsole(console);
    }
    m_failedLoggedIn = !delivered;
    if (!delivered)
        Int_OnErroAndWarning(this, kLogoutNotConfirmed, QStringLiteral("Logtout"));
}

// ---- browser failure and recovery ----------------------------------------------------------

namespace {
std::atomic<bool> g_recoveryDefault{false};
} // namespace

bool RAdivov::BrowserRecoveryEnabled()
{
    return IniStore::readBool(kSectionBrowserRecovery, kKeyBrowserRecovery, g_recoveryDefault);
}

void RAdivov::setBrowserRecoveryDefault(bool on)
{
    g_recoveryDefault = on;
}

void RAdivov::PageLoadFailed(const QString &url, const QString &error)
{
    {
        std::lock_guard lock(m_pageLoadMutex);
        if (!m_pageLoadError.isEmpty())
            return; // once per console
        m_pageLoadError = error.isEmpty() ? QStringLiteral("erro desconhecido") : error;
    }
    Int_OnErroAndWarning(this, kPageLoadFailedText, url + QStringLiteral(": ") + error);
}

QString RAdivov::pageLoadError() const
{
    std::lock_guard lock(m_pageLoadMutex);
    return m_pageLoadError;
}

void RAdivov::BrowserFailed(const QString &reason)
{
    const TStatusType status = Status();
    const bool loggedIn = status == Inject_Initialized || status == Server_Connected;
    if (loggedIn)
        m_failedLoggedIn = true;
    // A disconnect, a logout or the application's end under way is never undone.
    if (FDestruido || applicationTerminating() || m_logoutRequested)
        return;
    if (!(loggedIn || m_recovering) || m_recoveryTimer.isActive() || !BrowserRecoveryEnabled())
        return;
    m_recovering = true;
    scheduleRecovery(reason);
}

// The first attempt at once, then 1 s, 2 s, 4 s ... up to the cap; one line per step.
void RAdivov::scheduleRecovery(const QString &reason)
{
    const int doublings = std::min(m_recoveryAttempts, 20);
    const int pause = m_recoveryAttempts == 0
                          ? 0
                          : int(std::min<qint64>(qint64(kRecoveryFirstPauseMs) << (doublings - 1),
                                                 kRecoveryMaxPauseMs));
    Int_OnErroAndWarning(this, kRecoveryText,
                         QStringLiteral("tentativa %1 em %2 ms: %3")
                             .arg(m_recoveryAttempts + 1)
                             .arg(pause)
                             .arg(reason));
    m_recoveryTimer.start(pause);
}

void RAdivov::attemptRecovery()
{
    if (!m_recovering)
        return;
    if (FDestruido || applicationTerminating() || m_logoutRequested) {
        cancelRecovery();
        return;
    }
    const TStatusType status = Status();
    TFrmConsole *console = FrmConsole;
    if ((console && console->TearingDown()) || status == Inject_Destroying ||
        status == Server_Disconnecting) {
        m_recoveryTimer.start(50); // the failed console is still finishing
        return;
    }
    if (console) {
        cancelRecovery(); // a login was started meanwhile
        return;
    }
    ++m_recoveryAttempts;
    if (!StartConsole()) {
        if (m_recovering && !m_recoveryTimer.isActive())
            scheduleRecovery(QStringLiteral("o navegador não iniciou"));
        return;
    }
    WaitPumpingMessages(30);
    // The profile may have lost its login: then the QR code reaches the handler as in a login.
    if (TFrmConsole *started = FrmConsole; started && !started->TearingDown()) {
        try {
            started->StartQrCode(FFormQrCodeType, false);
        } catch (const std::exception &) {
            // no QR presentation (Ft_None without a handler): the page still logs in
        }
    }
}

void RAdivov::cancelRecovery()
{
    m_recovering = false;
    m_recoveryAttempts = 0;
    m_recoveryTimer.stop();
}

// ---- shutdown ------------------------------------------------------------------------------

void RAdivov::ShutDown(bool PWarning)
{
    if (PWarning && !UserPrompt::instance().confirm(QCoreApplication::applicationName(),
                                                    EngineText(TXT_CONFIRM_EXIT)))
        return;
    std::unique_ptr<TShutDownProgressView> progress = TShutDownProgressView::Factory::create();
    if (progress)
        progress->show(EngineText(TXT_WAIT_STOPPING_SERVICE), EngineText(TXT_STOPPING_THREADS),
                       [this] { return Status() == Inject_Destroy; });
    std::exception_ptr failure;
    try {
        Disconnect();
        if (progress)
            progress->close();
    } catch (...) {
        failure = std::current_exception();
    }
    progress.reset();
    WaitPumpingMessages(m_shutDownPauseMs);
    // The browser runtime has nothing left to release: its processes ended with the console.
    WaitPumpingMessages(m_shutDownPauseMs);
    m_shutDown = true;
    if (auto *app = QCoreApplication::instance())
        QMetaObject::invokeMethod(app, &QCoreApplication::quit, Qt::QueuedConnection);
    if (failure)
        std::rethrow_exception(failure);
}
