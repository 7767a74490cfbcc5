#include "browser/console/TFrmConsole.h"

#include "browser/console/ConfigureNetWork.h"
#include "browser/console/IConsoleOwner.h"
#include "browser/console/TCEFConfig.h"
#include "browser/console/TChromiumConsoleBrowser.h"
#include "browser/console/TConsoleBrowser.h"
#include "browser/console/TConsoleView.h"
#include "browser/console/TFrmQRCode.h"
#include "model/ConsoleLog.h"
#include "model/TChatList.h"
#include "model/TResultQRCodeClass.h"
#include "util/EngineError.h"
#include "util/Helpers.h"
#include "util/TEngineTexts.h"
#include "util/UiThread.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QThread>
#include <QTimer>
#include <utility>

using WapiCatalogue::Arg;
using WapiCatalogue::Fill;
using WapiCatalogue::Path;
namespace Wapi = WapiCatalogue;

QPointer<TFrmConsole> FrmConsole;

namespace {
constexpr int kMonitoringMs = 10000;
constexpr int kConnectTimerMs = 1000;
constexpr int kPictureMs = 1000;
constexpr int kWindowWidth = 1000;
constexpr int kWindowHeight = 605;
} // namespace

// Counts the console's calls on the stack: its waits service UI events, so a close request
// may arrive inside one of them; the console is destroyed only once the last call returned.
class TFrmConsole::BusyScope
{
public:
    explicit BusyScope(TFrmConsole *console) : m_console(console) { ++console->m_busy; }
    ~BusyScope()
    {
        if (m_console && --m_console->m_busy == 0 && m_console->m_releasePending)
            m_console->releaseWhenIdle();
    }
    BusyScope(const BusyScope &) = delete;
    BusyScope &operator=(const BusyScope &) = delete;

private:
    QPointer<TFrmConsole> m_console;
};

TFrmConsole::TFrmConsole(QObject *parent, std::unique_ptr<TConsoleBrowser> browser)
    : QObject(parent), m_browser(std::move(browser))
{
    setObjectName(QStringLiteral("FrmConsole"));
    if (!m_browser)
        m_browser = std::make_unique<TChromiumConsoleBrowser>();
    TConsoleBrowser *b = m_browser.get();
    connect(b, &TConsoleBrowser::AfterCreated, this, &TFrmConsole::onBrowserCreated);
    connect(b, &TConsoleBrowser::ConsoleMessage, this, &TFrmConsole::OnConsoleMessage);
    connect(b, &TConsoleBrowser::TitleChange, this, &TFrmConsole::OnTitleChange);
    connect(b, &TConsoleBrowser::PageReplaced, this, &TFrmConsole::OnPageReplaced);
    connect(b, &TConsoleBrowser::Close, this, &TFrmConsole::onBrowserClose);
    connect(b, &TConsoleBrowser::BeforeClose, this, &TFrmConsole::onBrowserBeforeClose);
    connect(b, &TConsoleBrowser::Gone, this, &TFrmConsole::onBrowserGone);
    connect(b, &TConsoleBrowser::LoadFailed, this, [this](const QString &url, const QString &e) {
        UiThread::guarded("TFrmConsole page load failed", [&] {
            if (FOwner)
                FOwner->PageLoadFailed(url, e);
        });
    });

    FrmQRCode = std::make_unique<TFrmQRCode>();
    FrmQRCode->setCLoseForm([this](QObject *) { QrCodeFormClosed(); });
    connect(FrmQRCode->FTimerGetQrCode, &QTimer::timeout, this, &TFrmConsole::OnTimerGetQrCode);
    FrmQRCode->Hide();

    FTimerMonitoring = new QTimer(this);
    FTimerMonitoring->setInterval(kMonitoringMs);
    connect(FTimerMonitoring, &QTimer::timeout, this, &TFrmConsole::OnTimerMonitoring);
    FTimerConnect = new QTimer(this);
    FTimerConnect->setInterval(kConnectTimerMs);
    connect(FTimerConnect, &QTimer::timeout, this, &TFrmConsole::OnTimerConnect);
    FCountBatteryMax = (60 / (kMonitoringMs / 1000)) * 3;

    m_pictureTimer = new QTimer(this);
    m_pictureTimer->setInterval(kPictureMs);
    connect(m_pictureTimer, &QTimer::timeout, this, &TFrmConsole::refreshPicture);
    m_view = TConsoleView::Factory::create(*this);
    if (m_view) {
        m_view->setShown(false);
        m_view->setPageEnabled(true);
    }
}

TFrmConsole::~TFrmConsole()
{
    if (FrmConsole == this)
        FrmConsole = nullptr;
    QCoreApplication::removePostedEvents(this);
    m_browser->disconnect(this);
    FrmQRCode->setPodeFechar(true);
    for (QTimer *timer : {FTimerConnect, FTimerMonitoring, m_pictureTimer}) {
        timer->stop();
        delete timer;
    }
    FTimerConnect = FTimerMonitoring = m_pictureTimer = nullptr;
    m_view.reset();
    // The browser goes first (bounded), so the engine hears Th_Destroy with no process left.
    m_browser.reset();
    FrmQRCode.reset();
    FHeaderAtual = Th_Destroy;
    if (FOnNotificationCenter) {
        UiThread::guarded("TFrmConsole Th_Destroy",
                          [this] { FOnNotificationCenter(Th_Destroy, QString(), nullptr); });
    }
}

bool TFrmConsole::runtimeInError() const
{
    return GlobalCEFApp->ErrorInt();
}

void TFrmConsole::setOwnerForm(IConsoleOwner *value)
{
    if (value != FOwner)
        FOwner = value;
    if (value && !value->InjectJSReady())
        throw EngineError(EngineText(TXT_BROWSER_CLASS_MISSING));
}

// ---- notifications -----------------------------------------------------------------------

void TFrmConsole::SendNotificationCenter(TTypeHeader PTypeHeader, TResponseObject *PReturnClass)
{
    FHeaderAtual = PTypeHeader;
    if (FOnNotificationCenter)
        FOnNotificationCenter(PTypeHeader, QString(), PReturnClass);
    QCoreApplication::processEvents();
}

// Straight to the handler: no header recorded, no UI events serviced.
void TFrmConsole::notifyDirect(TTypeHeader kind, const QString &value, TResponseObject *object)
{
    if (FOnNotificationCenter)
        FOnNotificationCenter(kind, value, object);
}

void TFrmConsole::NotifyInitialized()
{
    FgettingContact = false;
    m_pageLoggedIn = true;
    QCoreApplication::processEvents();
    SendNotificationCenter(Th_Initialized);
}

// ---- script execution --------------------------------------------------------------------

void TFrmConsole::ExecuteJS(const QString &PScript, bool direct, const QString &Purl,
                            int pStartline)
{
    if (runtimeInError())
        return;
    if (!FConectado)
        throw EngineError(EngineText(TXT_NOT_CONNECTED_SERVER));
    if (!m_browser->HasBrowser())
        return;
    if (direct) {
        m_browser->ExecuteJavaScript(PScript, Purl, pStartline);
        return;
    }
    // A task for the UI thread; dropped with the console, skipped once its browser is gone.
    QMetaObject::invokeMethod(
        this,
        [this, PScript, Purl, pStartline] {
            UiThread::guarded("TFrmConsole deferred script", [&] {
                if (m_browser && m_browser->HasBrowser())
                    m_browser->ExecuteJavaScript(PScript, Purl, pStartline);
            });
        },
        Qt::QueuedConnection);
}

void TFrmConsole::ExecuteScriptNow(const QString &PScript, const QString &Purl, int pStartline)
{
    m_browser->ExecuteJavaScript(PScript, Purl, pStartline);
}

void TFrmConsole::run(const WapiCatalogue::Command &command,
                      std::initializer_list<WapiCatalogue::Arg> args)
{
    if (command.guarded && !FConectado)
        throw EngineError(EngineText(TXT_NOT_CONNECTED_SERVER));
    const QString script = Wapi::build(command, args);
    if (command.path == Path::Now)
        ExecuteScriptNow(script);
    else
        ExecuteJS(script, command.path == Path::Direct);
}

void TFrmConsole::runStreamed(const WapiCatalogue::Command &command, const TStreamedScript &script)
{
    if (runtimeInError())
        return;
    if (!FConectado)
        throw EngineError(EngineText(TXT_NOT_CONNECTED_SERVER));
    if (!m_browser->HasBrowser())
        return;
    if (command.path != Path::Deferred) {
        m_browser->ExecuteStreamedJavaScript(script, kAboutBlank, 0);
        return;
    }
    QMetaObject::invokeMethod(
        this,
        [this, script] {
            UiThread::guarded("TFrmConsole deferred streamed script", [&] {
                if (m_browser && m_browser->HasBrowser())
                    m_browser->ExecuteStreamedJavaScript(script, kAboutBlank, 0);
            });
        },
        Qt::QueuedConnection);
}

// ---- lifecycle ---------------------------------------------------------------------------

void TFrmConsole::ResetConsoleLayout()
{
    LPaginaId = 0;
    if (m_view) {
        m_view->setLayout(kWindowWidth, kWindowHeight, false);
        m_view->setPageEnabled(true);
    }
}

void TFrmConsole::ApplyPageReadyLayout()
{
    SetZoom(FOwner ? FOwner->ConfigZoom() : Fzoom);
    if (m_view) {
        m_view->setPageEnabled(true);
        m_view->setLayout(kWindowWidth, kWindowHeight, true);
    }
    LPaginaId = 20;
}

void TFrmConsole::Connect()
{
    if (runtimeInError())
        return;
    BusyScope busy(this);
    if (!FConectado) {
        ResetConsoleLayout();
        SendNotificationCenter(Th_Connecting);
        const QString url = GlobalCEFApp->urlWhatsApp();
        m_connecting = true;
        m_browserClosed = false;
        m_browserStarted = FConectado = m_browser->CreateBrowser(url);
        QElapsedTimer clock;
        clock.start();
        // Not started at all, or ended while starting: no point in waiting.
        while (m_browserStarted && !m_browserClosed) {
            FConectado = m_browser->Initialized();
            if (FConectado || clock.elapsed() >= m_connectTimeoutMs)
                break;
            QThread::msleep(10);
            QCoreApplication::processEvents();
        }
        FConectado = m_browser->Initialized();
        m_connecting = false;
    }
    FTimerMonitoring->setInterval(kMonitoringMs);
    if (FConectado)
        FTimerMonitoring->start();
    else
        FTimerMonitoring->stop();
    if (!FConectado) {
        SendNotificationCenter(Th_Disconnected);
        // A console whose browser never came up cannot be used again: it shuts down in order,
        // so the engine ends disconnected and a new login creates a new console.
        if (m_browserStarted && !m_browserClosed)
            m_browser->CloseBrowser(true);
        postShutdown();
        throw EngineError(EngineText(TXT_ERROR_CREATE_BROWSER));
    }
    m_titleEvents = true;
    if (m_browserClosed) // ended between creation and now
        postShutdown();
}

void TFrmConsole::onBrowserCreated()
{
    FTimerConnect->start();
}

void TFrmConsole::OnTitleChange(const QString &)
{
    if (!m_titleEvents)
        return;
    try {
        ++LPaginaId;
        if (LPaginaId > 3 && LPaginaId < 10) {
            ApplyPageReadyLayout();
            if (FOnNotificationCenter)
                SendNotificationCenter(Th_Connected);
        }
        if (LPaginaId <= 3 && FFormType == Ft_Http)
            SetZoom(-2);
    } catch (...) {
        // the page keeps loading whatever the layout did
    }
}

void TFrmConsole::OnPageReplaced(const QString &)
{
    // A reloaded page loses the page script before it can report anything: the new document
    // itself is the report. Only the first one counts; the engine disconnects after it.
    const bool lost = std::exchange(m_pageLoggedIn, false) && m_consoleEvents && FOwner &&
                      FOwner->Status() == Inject_Initialized && !TearingDown();
    if (lost)
        LoginLost();
}

void TFrmConsole::LoginLost()
{
    FTimerConnect->stop();
    FTimerMonitoring->stop();
    DetachBrowserEvents();
    notifyDirect(Th_ForceDisconnect, QString(), nullptr);
}

QString TFrmConsole::pageScriptText() const
{
    QString script;
    if (FOwner) {
        for (const QString &line : FOwner->JSScript())
            script += line + QStringLiteral("\r\n");
    }
    return script;
}

void TFrmConsole::OnTimerConnect()
{
    UiThread::guarded("TFrmConsole connect timer", [this] {
        BusyScope busy(this);
        FTimerConnect->stop();
        if (!FOwner || FOwner->Status() != Server_Connected) {
            FTimerConnect->start();
            return;
        }
        ExecuteScriptNow(pageScriptText());
        WaitPumpingMessages(40);
        if (FOwner)
            FOwner->RaiseAfterInjectJS();
        StartMonitor(FOwner ? FOwner->ConfigSecondsMonitor() : 3);
        WaitPumpingMessages(40);
        SendNotificationCenter(Th_Initializing);
    });
}

bool TFrmConsole::BatteryCheckDue()
{
    if (!FConectado)
        return false;
    if (++FCountBattery > FCountBatteryMax) {
        FCountBattery = 0;
        return true;
    }
    return false;
}

void TFrmConsole::OnTimerMonitoring()
{
    if (QCoreApplication::closingDown())
        return;
    FTimerMonitoring->stop();
    UiThread::guarded("TFrmConsole monitoring", [this] {
        if (FOwner && FOwner->Status() == Inject_Initialized) {
            if (FMonitorLowBattry && BatteryCheckDue())
                GetBatteryLevel();
            CheckLoggedIn();
        }
    });
    if (FConectado)
        FTimerMonitoring->start();
}

void TFrmConsole::SetZoom(int Pvalue)
{
    if (Pvalue == Fzoom)
        return;
    Fzoom = Pvalue;
    m_browser->ResetZoomLevel();
    for (int i = 0; i < -Pvalue; ++i)
        m_browser->DecZoomStep();
}

void TFrmConsole::StopWebBrowser()
{
    LPaginaId = 0;
    try {
        StopMonitor();
    } catch (...) {
        // not connected: there is no monitor to stop
    }
    FTimerConnect->stop();
    FTimerMonitoring->stop();
    m_browser->StopLoad();
    SendNotificationCenter(Th_Abort);
    LPaginaId = 0;
}

void TFrmConsole::ReloaderWeb()
{
    if (!FConectado)
        return;
    m_pageLoggedIn = false; // the reload is ours
    m_browser->StopLoad();
    m_browser->ReloadIgnoreCache();
}

bool TFrmConsole::ConfigureNetWork()
{
    BusyScope busy(this);
    return ::ConfigureNetWork([this](const TNetworkSettings &settings) {
        m_pageLoggedIn = false; // the relaunch reopens the page: ours
        m_browser->ApplyNetworkSettings(settings);
    });
}

void TFrmConsole::DisConnect()
{
    if (!FConectado)
        return;
    BusyScope busy(this);
    m_pageLoggedIn = false;
    const auto ignoringErrors = [](const std::function<void()> &step) {
        try {
            step();
        } catch (...) {
            // each step of a disconnect is attempted whatever the others did
        }
    };
    ignoringErrors([this] { FrmQRCode->FTimerGetQrCode->stop(); });
    ignoringErrors([this] {
        FTimerConnect->stop();
        FTimerMonitoring->stop();
    });
    ignoringErrors([this] { StopMonitor(); });
    ignoringErrors([] { TResultQRCodeClass::ClearLastQrCode(); });
    ignoringErrors([this] { m_browser->StopLoad(); });
    ignoringErrors([this] { m_browser->CloseBrowser(true); });
    ignoringErrors([] { WaitPumpingMessages(200); });
    LPaginaId = 0;
    FConectado = false;
}

void TFrmConsole::DetachBrowserEvents()
{
    m_consoleEvents = false;
    m_titleEvents = false;
}

// ---- shutdown ----------------------------------------------------------------------------

void TFrmConsole::postShutdown()
{
    m_shutdownPosted = true;
    QCoreApplication::postEvent(this, new QEvent(WM_CONSOLE_SHUTDOWN));
}

void TFrmConsole::postBrowserGone()
{
    QCoreApplication::postEvent(this, new QEvent(WM_CONSOLE_BROWSER_GONE));
}

void TFrmConsole::postBrowserGoneOnce()
{
    if (m_browserGonePosted)
        return;
    m_browserGonePosted = true;
    postBrowserGone();
}

bool TFrmConsole::event(QEvent *e)
{
    if (e->type() == WM_CONSOLE_SHUTDOWN) {
        UiThread::guarded("WM_CONSOLE_SHUTDOWN", [this] { handleShutdown(); });
        return true;
    }
    if (e->type() == WM_CONSOLE_BROWSER_GONE) {
        UiThread::guarded("WM_CONSOLE_BROWSER_GONE", [this] { handleBrowserGone(); });
        return true;
    }
    if (e->type() == kCloseRequest) {
        UiThread::guarded("console close request", [this] { FormCloseQuery(); });
        return true;
    }
    return QObject::event(e);
}

void TFrmConsole::handleShutdown()
{
    if (m_shuttingDown)
        return;
    m_shuttingDown = true;
    BusyScope busy(this);
    FCanClose = false;
    SendNotificationCenter(Th_Disconnecting);
    DetachBrowserEvents();
    Hide();
    DisConnect();
    // No close of the browser will be reported: it ended before, or never started.
    if (m_browserClosed || !m_browserStarted)
        postBrowserGoneOnce();
    QElapsedTimer clock;
    clock.start();
    while (!m_destroyingSent) {
        WaitPumpingMessages(20);
        if (!m_destroyingSent && clock.elapsed() >= kShutdownWaitMs)
            handleBrowserGone(); // the close never came: finish without it
    }
    WaitPumpingMessages(200);
    FCanClose = true;
    FormCloseQuery();
}

void TFrmConsole::handleBrowserGone()
{
    if (m_browserGoneHandled)
        return;
    m_browserGoneHandled = true;
    BusyScope busy(this);
    m_pictureTimer->stop();
    if (m_view)
        m_view->showPage(QImage());
    WaitPumpingMessages(10);
    SendNotificationCenter(Th_Disconnected);
    WaitPumpingMessages(150);
    SendNotificationCenter(Th_Destroying);
    m_destroyingSent = true;
    WaitPumpingMessages(10);
}

void TFrmConsole::onBrowserClose()
{
    m_browserClosed = true;
    if (m_connecting)
        return; // Connect sees it and gives up
    if (m_shuttingDown)
        postBrowserGoneOnce();
    else
        postShutdown(); // the browser ended on its own: shut down in order
}

void TFrmConsole::onBrowserBeforeClose()
{
    StartSentinel();
}

void TFrmConsole::onBrowserGone(const QString &reason)
{
    // Nothing more can reach the page: stop asking it, then shut down in order.
    m_browserFailed = true;
    FTimerConnect->stop();
    FTimerMonitoring->stop();
    FrmQRCode->FTimerGetQrCode->stop();
    if (FOwner)
        UiThread::guarded("TFrmConsole browser failed", [&] { FOwner->BrowserFailed(reason); });
    if (FOnErrorInternal) {
        UiThread::guarded("TFrmConsole browser gone", [&] {
            FOnErrorInternal(this, EngineText(TXT_ERROR_CONNECT_COMPONENT), reason);
        });
    }
    if (!m_connecting)
        postShutdown();
}

void TFrmConsole::StartSentinel()
{
    // The sentinel waits for the browser's processes to end, then asks the window to close.
    if (m_browser->HasBrowser())
        m_browser->CloseBrowser(true);
    if (m_browser->processIds().isEmpty())
        QCoreApplication::postEvent(this, new QEvent(kCloseRequest));
}

bool TFrmConsole::FormCloseQuery()
{
    if (!FCanClose) {
        Hide();
        return false;
    }
    m_releasePending = true;
    if (m_busy == 0)
        releaseWhenIdle();
    return true;
}

// Destroys the console from the event loop, once none of its calls is on the stack.
void TFrmConsole::releaseWhenIdle()
{
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [self = QPointer<TFrmConsole>(this)] {
            if (self && self->m_busy == 0)
                delete self.data();
        },
        Qt::QueuedConnection);
}

// ---- console window ----------------------------------------------------------------------

void TFrmConsole::Show()
{
    m_visible = true;
    if (!m_view)
        return;
    m_view->setCaption(EngineText(TXT_COMPONENT_TITLE));
    m_view->setShown(true);
    refreshPicture();
    m_pictureTimer->start();
}

void TFrmConsole::Hide()
{
    m_visible = false;
    m_pictureTimer->stop();
    if (m_view)
        m_view->setShown(false);
}

void TFrmConsole::refreshPicture()
{
    if (!m_view || !m_visible || !m_browser->HasBrowser())
        return;
    m_browser->CaptureScreenshot([self = QPointer<TFrmConsole>(this)](const QImage &picture) {
        if (self && self->m_view && self->m_visible && !picture.isNull())
            self->m_view->showPage(picture);
    });
}

// ---- QR code -----------------------------------------------------------------------------

void TFrmConsole::StartQrCode(TFormQrCodeType PQrCodeType, bool PViewForm)
{
    BusyScope busy(this);
    FFormType = PQrCodeType;
    if (PQrCodeType == Ft_Http) {
        FrmQRCode->Hide();
        SendNotificationCenter(Th_ConnectingFt_HTTP);
        CaptureQrCodeWeb();
        if (PViewForm)
            Show();
        return;
    }
    WaitPumpingMessages(30);
    if (PQrCodeType == Ft_None && !(FOwner && FOwner->HasOnGetQrCode()))
        throw EngineError(EngineText(TXT_ONGETQRCODE_NOT_SET));
    SendNotificationCenter(Th_ConnectingFt_Desktop);
    if (!FrmQRCode->Visible())
        FrmQRCode->ShowForm(PQrCodeType);
}

void TFrmConsole::StopQrCode(TFormQrCodeType PQrCodeType)
{
    FrmQRCode->Hide();
    if (PQrCodeType == Ft_Http)
        DisConnect();
}

void TFrmConsole::OnTimerGetQrCode()
{
    QTimer *timer = FrmQRCode->FTimerGetQrCode;
    timer->stop();
    try {
        if (FFormType == Ft_Desktop || FFormType == Ft_None)
            CaptureQrCodeForm();
        else
            CaptureQrCodeWeb();
    } catch (...) {
        // not connected yet: the next tick asks again
    }
    timer->start();
}

void TFrmConsole::QrCodeFormClosed()
{
    if (FFormType == Ft_Desktop)
        StopWebBrowser();
}

void TFrmConsole::CaptureQrCodeWeb()
{
    run(Wapi::CaptureQrCodeWeb);
}

void TFrmConsole::CaptureQrCodeForm()
{
    run(Wapi::CaptureQrCodeForm);
}

// ---- monitor and page --------------------------------------------------------------------

void TFrmConsole::StartMonitor(int Seconds)
{
    run(Wapi::StartMonitor, {{"<#TEMPO#>", QString::number(Seconds), Fill::Raw}});
}

void TFrmConsole::StopMonitor()
{
    run(Wapi::StopMonitor);
}

void TFrmConsole::consoleClear()
{
    run(Wapi::consoleClear);
}

void TFrmConsole::CheckLoggedIn()
{
    run(Wapi::CheckLoggedIn);
}

void TFrmConsole::Logout()
{
    m_pageLoggedIn = false; // the logout script reloads the page itself
    run(Wapi::Logout);
}

void TFrmConsole::RequestPairingCode(const QString &digits)
{
    if (!FConectado)
        throw EngineError(EngineText(TXT_NOT_CONNECTED_SERVER));
    // A second run replaces the first, so injecting again on each request is safe.
    const QString script = pageScriptText();
    if (!script.isEmpty())
        ExecuteScriptNow(script);
    run(Wapi::RequestPairingCode, {{"<#PHONE#>", digits}});
}

// ---- queries -----------------------------------------------------------------------------

void TFrmConsole::GetAllContacts(bool PIgnorarLeitura1)
{
    if (PIgnorarLeitura1) {
        NotifyInitialized();
        return;
    }
    if (FgettingContact)
        return;
    FgettingContact = true;
    run(Wapi::GetAllContacts);
}

void TFrmConsole::GetAllGroups(bool PIgnorarLeitura1)
{
    if (PIgnorarLeitura1) {
        NotifyInitialized();
        return;
    }
    run(Wapi::GetAllGroups);
}

void TFrmConsole::GetAllChats()
{
    if (FgettingChats)
        return;
    FgettingChats = true;
    run(Wapi::GetAllChats);
}

void TFrmConsole::GetUnreadMessages()
{
    run(Wapi::GetUnreadMessages);
}

void TFrmConsole::GetBatteryLevel()
{
    run(Wapi::GetBatteryLevel);
}

void TFrmConsole::GetMyNumber()
{
    run(Wapi::GetMyNumber);
}

void TFrmConsole::CheckDelivered()
{
    run(Wapi::CheckDelivered);
}

void TFrmConsole::CheckIsConnected()
{
    run(Wapi::CheckIsConnected);
}

void TFrmConsole::GetProfilePicThumbURL(const QString &AProfilePicThumbURL)
{
    run(Wapi::GetProfilePicThumbURL, {{"<#PROFILE_PICTHUMB_URL#>", AProfilePicThumbURL}});
}

void TFrmConsole::CheckIsValidNumber(const QString &vNumber)
{
    run(Wapi::CheckIsValidNumber, {{"<#MSG_PHONE#>", vNumber}});
}

void TFrmConsole::NewCheckIsValidNumber(const QString &vNumber)
{
    run(Wapi::NewCheckIsValidNumber, {{"<#PHONE#>", vNumber}});
}

// ---- reading and chat housekeeping -------------------------------------------------------

void TFrmConsole::ReadMessages(const QString &vID)
{
    run(Wapi::ReadMessages, {{"<#MSG_PHONE#>", vID}});
}

void TFrmConsole::DeleteMessages(const QString &vID)
{
    run(Wapi::DeleteMessages, {{"<#MSG_PHONE#>", vID}});
}

void TFrmConsole::MarkUnread(const QString &vID)
{
    run(Wapi::MarkUnread, {{"<#MSG_PHONE#>", vID}});
}

void TFrmConsole::ReadMessagesAndDelete(const QString &vID)
{
    ReadMessages(vID);
    DeleteMessages(vID);
}

// ---- sending -----------------------------------------------------------------------------

void TFrmConsole::Send(const QString &vNum, const QString &vText)
{
    run(Wapi::Send, {{"<#MSG_PHONE#>", vNum}, {"<#MSG_CORPO#>", vText}});
}

void TFrmConsole::SendBase64(const QString &vBase64, const QString &vNum, const QString &vFileName,
                             const QString &vText)
{
    SendBase64(TStreamedValue::fromText(vBase64), vNum, vFileName, vText);
}

// The template is filled with a marker where the content goes; the browser hands the content
// over in pieces and the page runs the filled template with it in place. A content that needs
// escaping, or a marker a value already holds, takes the whole-text road instead.
void TFrmConsole::SendBase64(const TStreamedValue &content, const QString &vNum,
                             const QString &vFileName, const QString &vText)
{
    if (!FConectado) // before the possibly large data is touched
        throw EngineError(EngineText(TXT_NOT_CONNECTED_SERVER));
    // A file read only now may have gone since the send was taken: this send fails, not later.
    if (!TStreamedValue(content).open())
        throw EngineError(EngineText(TXT_UNKNOWN_ERROR));
    const QString fileName = Wapi::fileNamePart(Wapi::trimmed(vFileName));
    const QString marker =
        QStringLiteral("RZSTREAM%1")
            .arg(QRandomGenerator::global()->generate64(), 16, 16, QLatin1Char('0'));
    TStreamedScript streamed{QString(), marker, content};
    const bool markerFree = !vNum.contains(marker) && !fileName.contains(marker) &&
                            !vText.contains(marker) && !content.head().contains(marker);
    if (content.plain() && markerFree) {
        streamed.script =
            Wapi::build(Wapi::SendBase64, {{"<#MSG_PHONE#>", vNum},
                                           {"<#MSG_NOMEARQUIVO#>", fileName},
                                           {"<#MSG_CORPO#>", vText},
                                           {"<#MSG_BASE64#>", content.head() + marker}});
        if (Wapi::standsInStrings(streamed.script, marker)) {
            runStreamed(Wapi::SendBase64, streamed);
            return;
        }
    }
    run(Wapi::SendBase64, {{"<#MSG_PHONE#>", vNum},
                           {"<#MSG_NOMEARQUIVO#>", fileName},
                           {"<#MSG_CORPO#>", vText},
                           {"<#MSG_BASE64#>", content.head() + TStreamedValue(content).pieces()}});
}

void TFrmConsole::SendLinkPreview(const QString &vNum, const QString &vLinkPreview,
                                  const QString &vText)
{
    run(Wapi::SendLinkPreview,
        {{"<#MSG_PHONE#>", vNum}, {"<#MSG_LINK#>", vLinkPreview}, {"<#MSG_CORPO#>", vText}});
}

void TFrmConsole::SendLocation(const QString &vNum, const QString &vLat, const QString &vLng,
                               const QString &vName, const QString &vAddress)
{
    run(Wapi::SendLocation, {{"<#MSG_PHONE#>", vNum},
                             {"<#MSG_LAT#>", vLat},
                             {"<#MSG_LNG#>", vLng},
                             {"<#MSG_NAME#>", vName},
                             {"<#MSG_ADDRESS#>", vAddress}});
}

void TFrmConsole::SendContact(const QString &vNumDest, const QString &vNum, const QString &)
{
    run(Wapi::SendContact, {{"<#MSG_PHONE_DEST#>", vNumDest}, {"<#MSG_PHONE#>", vNum}});
}

void TFrmConsole::SendButtons(const QString &phoneNumber, const QString &titleText,
                              const QString &buttons, const QString &footerText, const QString &)
{
    run(Wapi::SendButtons, {{"<#MSG_PHONE#>", phoneNumber},
                            {"<#MSG_TITLE#>", titleText},
                            {"<#MSG_BUTTONS#>", buttons, Fill::Raw},
                            {"<#MSG_FOOTER#>", footerText}});
}

void TFrmConsole::SendButtonList(const QString &phoneNumber, const QString &titleText1,
                                 const QString &titleText2, const QString &titleButton,
                                 const QString &options, const QString &)
{
    run(Wapi::SendButtonList, {{"<#MSG_PHONE#>", phoneNumber},
                               {"<#MSG_TITLE1#>", titleText1},
                               {"<#MSG_TITLE2#>", titleText2},
                               {"<#MSG_TITLEBUTTON#>", titleButton},
                               {"<#MSG_OPTIONS#>", options, Fill::Raw}});
}

void TFrmConsole::SendPool(const QString &vGroupID, const QString &vTitle, const QString &vSurvey)
{
    run(Wapi::SendPool, {{"<#MSG_GROUPID#>", vGroupID},
                         {"<#MSG_TITLE#>", vTitle},
                         {"<#MSG_SURVEY#>", vSurvey, Fill::Raw}});
}

// ---- groups ------------------------------------------------------------------------------

void TFrmConsole::CreateGroup(const QString &vGroupName, const QString &PParticipantNumber)
{
    run(Wapi::CreateGroup,
        {{"<#GROUP_NAME#>", vGroupName}, {"<#PARTICIPANT_NUMBER#>", PParticipantNumber}});
}

void TFrmConsole::GroupAddParticipant(const QString &vIDGroup, const QString &vNumber)
{
    run(Wapi::GroupAddParticipant,
        {{"<#GROUP_ID#>", vIDGroup}, {"<#PARTICIPANT_NUMBER#>", vNumber}});
}

void TFrmConsole::GroupRemoveParticipant(const QString &vIDGroup, const QString &vNumber)
{
    run(Wapi::GroupRemoveParticipant,
        {{"<#GROUP_ID#>", vIDGroup}, {"<#PARTICIPANT_NUMBER#>", vNumber}});
}

void TFrmConsole::GroupPromoteParticipant(const QString &vIDGroup, const QString &vNumber)
{
    run(Wapi::GroupPromoteParticipant,
        {{"<#GROUP_ID#>", vIDGroup}, {"<#PARTICIPANT_NUMBER#>", vNumber}});
}

void TFrmConsole::GroupDemoteParticipant(const QString &vIDGroup, const QString &vNumber)
{
    run(Wapi::GroupDemoteParticipant,
        {{"<#GROUP_ID#>", vIDGroup}, {"<#PARTICIPANT_NUMBER#>", vNumber}});
}

void TFrmConsole::GroupLeave(const QString &vIDGroup)
{
    run(Wapi::GroupLeave, {{"<#GROUP_ID#>", vIDGroup}});
}

void TFrmConsole::GroupDelete(const QString &vIDGroup)
{
    run(Wapi::GroupDelete, {{"<#GROUP_ID#>", vIDGroup}});
}

void TFrmConsole::GroupJoinViaLink(const QString &vLinkGroup)
{
    run(Wapi::GroupJoinViaLink, {{"<#GROUP_LINK#>", vLinkGroup}});
}

void TFrmConsole::listGroupContacts(const QString &vIDGroup)
{
    run(Wapi::listGroupContacts, {{"<#GROUP_ID#>", vIDGroup}});
}

void TFrmConsole::listGroupAdmins(const QString &vIDGroup)
{
    run(Wapi::listGroupAdmins, {{"<#GROUP_ID#>", vIDGroup}});
}

void TFrmConsole::getGroupInviteLink(const QString &vIDGroup)
{
    run(Wapi::getGroupInviteLink, {{"<#GROUP_ID#>", vIDGroup}});
}

void TFrmConsole::revokeGroupInviteLink(const QString &vIDGroup)
{
    run(Wapi::revokeGroupInviteLink, {{"<#GROUP_ID#>", vIDGroup}});
}

// ---- account -----------------------------------------------------------------------------

void TFrmConsole::setNewName(const QString &newName)
{
    run(Wapi::setNewName, {{"<#NEW_NAME#>", newName}});
}

void TFrmConsole::setNewStatus(const QString &newStatus)
{
    run(Wapi::setNewStatus, {{"<#NEW_STATUS#>", newStatus}});
}

void TFrmConsole::getStatus(const QString &vTelefone)
{
    run(Wapi::getStatus, {{"<#PHONE#>", vTelefone}});
}

void TFrmConsole::CleanChat(const QString &vTelefone)
{
    run(Wapi::CleanChat, {{"<#PHONE#>", vTelefone}});
}

void TFrmConsole::fGetMe()
{
    run(Wapi::fGetMe);
}
