// The console's page lifecycle against a recording browser and a minimal engine: connect,
// readiness, injection, monitoring, zoom, stop, QR presentation and the ordered shutdown.

#include "browser/ConsoleTestSupport.h"
#include "browser/console/TFrmQRCode.h"
#include "support/QStringPrinter.h"
#include "util/EngineError.h"
#include "util/TEngineTexts.h"

#include <gtest/gtest.h>

using namespace console_test;

namespace {

class ConsoleLifecycleTest : public ::testing::Test
{
protected:
    ConsoleLifecycleTest() { make(); }
    ~ConsoleLifecycleTest() override { delete console.data(); }

    void make()
    {
        auto recording = std::make_unique<RecordingBrowser>();
        browser = recording.get();
        console = new TFrmConsole(nullptr, std::move(recording));
        FrmConsole = console;
        owner.attach(*console);
    }
    void connect()
    {
        console->Connect();
        ASSERT_TRUE(waitUntil([&] { return console->TimerConnect()->isActive(); }));
    }
    void tick(QTimer *timer, int times = 1)
    {
        for (int i = 0; i < times; ++i)
            QMetaObject::invokeMethod(timer, "timeout", Qt::DirectConnection);
        drainEvents();
    }
    // Waits for the console to end its shutdown sequence (it destroys itself).
    bool waitGone()
    {
        return waitUntil([&] { return console.isNull(); });
    }

    OwnerStub owner;
    RecordingBrowser *browser = nullptr;
    QPointer<TFrmConsole> console;
};

using Kinds = std::vector<TTypeHeader>;

} // namespace

TEST_F(ConsoleLifecycleTest, ConnectCreatesTheBrowserOnTheWhatsAppAddressAndStartsTimers)
{
    connect();
    EXPECT_TRUE(console->Conectado());
    EXPECT_EQ(owner.kinds(), Kinds{Th_Connecting});
    EXPECT_EQ(browser->creates, 1);
    EXPECT_TRUE(browser->calls.first().startsWith("CreateBrowser "));
    EXPECT_TRUE(console->TimerMonitoring()->isActive());
    console->Connect(); // already connected: no second browser
    EXPECT_EQ(browser->creates, 1);
}

TEST_F(ConsoleLifecycleTest, BrowserThatNeverComesUpFailsThenTheConsoleShutsDown)
{
    browser->initializesAtOnce = false;
    console->setConnectTimeoutMs(300);
    try {
        console->Connect();
        FAIL() << "no failure";
    } catch (const EngineError &e) {
        EXPECT_EQ(e.text(), EngineText(TXT_ERROR_CREATE_BROWSER));
    }
    EXPECT_FALSE(console->Conectado());
    EXPECT_FALSE(console->TimerMonitoring()->isActive());
    ASSERT_TRUE(waitGone());
    EXPECT_EQ(owner.kinds(), (Kinds{Th_Connecting, Th_Disconnected, Th_Disconnecting,
                                    Th_Disconnected, Th_Destroying, Th_Destroy}));
    EXPECT_TRUE(FrmConsole.isNull());
    EXPECT_EQ(owner.status, Inject_Destroy);
}

TEST_F(ConsoleLifecycleTest, FourthTitleChangeMakesThePageReadyOnce)
{
    owner.zoom = -3;
    connect();
    console->StartQrCode(Ft_Desktop, false);
    owner.notices.clear();
    for (int i = 1; i <= 12; ++i) {
        browser->title(QString("t%1").arg(i));
        EXPECT_EQ(owner.count(Th_Connected), i >= 4 ? 1 : 0) << "after title " << i;
    }
    EXPECT_EQ(console->PaginaId(), 28);
    EXPECT_EQ(console->Zoom(), -3);
    EXPECT_EQ(owner.status, Server_Connected);
}

TEST_F(ConsoleLifecycleTest, WebPresentationShrinksThePageOnTheFirstTitle)
{
    connect();
    console->StartQrCode(Ft_Http, false);
    browser->calls.clear();
    for (int i = 0; i < 3; ++i)
        browser->title("t");
    EXPECT_EQ(browser->calls, (QStringList{"ResetZoomLevel", "DecZoomStep", "DecZoomStep"}));
    EXPECT_EQ(console->Zoom(), -2);
}

TEST_F(ConsoleLifecycleTest, SetZoomChangesOnlyOnNewValues)
{
    struct Step
    {
        int value;
        QStringList calls;
    };
    const std::vector<Step> steps{{-2, {"ResetZoomLevel", "DecZoomStep", "DecZoomStep"}},
                                  {-2, {}},
                                  {3, {"ResetZoomLevel"}},
                                  {0, {"ResetZoomLevel"}}};
    for (const Step &step : steps) {
        browser->calls.clear();
        console->SetZoom(step.value);
        EXPECT_EQ(browser->calls, step.calls) << step.value;
    }
}

TEST_F(ConsoleLifecycleTest, PageScriptIsInjectedOnceWhenTheEngineIsConnected)
{
    connect();
    browser->runs.clear();
    tick(console->TimerConnect(), 3); // the engine is not connected yet
    EXPECT_TRUE(browser->runs.empty());
    EXPECT_TRUE(console->TimerConnect()->isActive());

    for (int i = 0; i < 4; ++i)
        browser->title("t");
    ASSERT_EQ(owner.status, Server_Connected);
    tick(console->TimerConnect());
    ASSERT_TRUE(waitUntil([&] { return owner.status == Inject_Initialized; }));
    EXPECT_FALSE(console->TimerConnect()->isActive());
    EXPECT_EQ(owner.afterInject, 1);
    const QStringList scripts = browser->scripts();
    ASSERT_GE(scripts.size(), 3);
    EXPECT_EQ(scripts[0], "window.injected = (window.injected || 0) + 1;\r\nvar second = 2;\r\n");
    EXPECT_EQ(scripts[1], "startMonitor(intervalSeconds=3)");
    EXPECT_EQ(scripts[2], "getMyNumber();");
    EXPECT_EQ(scripts.size(), 3); // contacts at initialization do not query the page
    EXPECT_EQ(owner.count(Th_Initializing), 1);
    EXPECT_EQ(owner.count(Th_Initialized), 1);
}

// A new document in the page after the login that the console did not ask for: the phone (or the
// page) ended the login, and the page script that would have said so went with the old document.
TEST_F(ConsoleLifecycleTest, NewDocumentNobodyAskedForWhileLoggedInEndsTheLogin)
{
    struct Case
    {
        const char *name;
        bool logIn;
        std::function<void(TFrmConsole &)> before;
        int forced; // Th_ForceDisconnect after two new documents
    };
    const std::vector<Case> cases{
        {"reload by the page", true, [](TFrmConsole &) {}, 1},
        {"our logout script", true, [](TFrmConsole &c) { c.Logout(); }, 0},
        {"our reload", true, [](TFrmConsole &c) { c.ReloaderWeb(); }, 0},
        {"before the login", false, [](TFrmConsole &) {}, 0},
    };
    delete console.data(); // each case has a console of its own
    for (const Case &c : cases) {
        owner.status = Server_Disconnected;
        make();
        connect();
        if (c.logIn) {
            for (int i = 0; i < 4; ++i)
                browser->title("t");
            tick(console->TimerConnect());
            ASSERT_TRUE(waitUntil([&] { return owner.status == Inject_Initialized; })) << c.name;
        }
        owner.notices.clear();
        c.before(*console);
        browser->replacePage();
        browser->replacePage(); // only the first new document can end a login
        EXPECT_EQ(owner.count(Th_ForceDisconnect), c.forced) << c.name;
        EXPECT_EQ(console->TimerMonitoring()->isActive(), c.forced == 0) << c.name;
        delete console.data();
    }
}

TEST_F(ConsoleLifecycleTest, MonitorAsksTheBatteryEveryNineteenTicksOnlyWhenInitialized)
{
    connect();
    console->setMonitorLowBattry(true);
    browser->runs.clear();
    tick(console->TimerMonitoring(), 5);
    EXPECT_TRUE(browser->runs.empty()); // not initialized
    EXPECT_TRUE(console->TimerMonitoring()->isActive());

    owner.status = Inject_Initialized;
    tick(console->TimerMonitoring(), 38);
    const QStringList scripts = browser->scripts();
    EXPECT_EQ(scripts.count("WAPI.isLoggedIn();"), 38);
    EXPECT_EQ(scripts.count("window.WAPI.getBatteryLevel();"), 2);
    EXPECT_EQ(scripts.indexOf("window.WAPI.getBatteryLevel();"), 18); // the 19th tick

    console->setMonitorLowBattry(false);
    browser->runs.clear();
    tick(console->TimerMonitoring(), 19);
    EXPECT_EQ(browser->scripts().count("window.WAPI.getBatteryLevel();"), 0);
}

TEST_F(ConsoleLifecycleTest, StopWebBrowserStopsThePageButKeepsTheBrowser)
{
    connect();
    browser->runs.clear();
    browser->calls.clear();
    console->StopWebBrowser();
    EXPECT_EQ(browser->scripts(), QStringList{"stopMonitor();"});
    EXPECT_TRUE(browser->calls.contains("StopLoad"));
    EXPECT_FALSE(console->TimerConnect()->isActive());
    EXPECT_FALSE(console->TimerMonitoring()->isActive());
    EXPECT_EQ(owner.notices.back().kind, Th_Abort);
    EXPECT_TRUE(console->Conectado());
    EXPECT_FALSE(browser->closed);

    browser->calls.clear();
    console->ReloaderWeb();
    EXPECT_EQ(browser->calls, (QStringList{"StopLoad", "ReloadIgnoreCache"}));
}

TEST_F(ConsoleLifecycleTest, ShutdownRunsInOrderAndEndsWithTheConsoleDestroyed)
{
    connect();
    owner.notices.clear();
    console->postShutdown();
    ASSERT_TRUE(waitGone());
    EXPECT_EQ(owner.kinds(), (Kinds{Th_Disconnecting, Th_Disconnected, Th_Destroying, Th_Destroy}));
    EXPECT_EQ(owner.status, Inject_Destroy);
    EXPECT_TRUE(FrmConsole.isNull());
}

TEST_F(ConsoleLifecycleTest, EngineFallbackCompletesAShutdownWhoseCloseNeverCame)
{
    connect();
    browser->reportsClose = false;
    owner.notices.clear();
    console->postShutdown();
    // The engine's fallback runs from a timer, since the console's wait runs inside its own.
    bool stillWaiting = false;
    QTimer::singleShot(300, [&, target = console] {
        stillWaiting = target && owner.status == Server_Disconnecting;
        if (!target)
            return;
        target->StartSentinel();
        target->postBrowserGone();
        target->postBrowserGone(); // the console's own and the engine's: handled once
    });
    ASSERT_TRUE(waitGone());
    EXPECT_TRUE(stillWaiting);
    EXPECT_EQ(owner.kinds(), (Kinds{Th_Disconnecting, Th_Disconnected, Th_Destroying, Th_Destroy}));
}

TEST_F(ConsoleLifecycleTest, UnexpectedBrowserEndShutsDownLikeADisconnect)
{
    connect();
    for (int i = 0; i < 4; ++i)
        browser->title("t");
    owner.notices.clear();
    browser->crash();
    EXPECT_FALSE(console->TimerConnect()->isActive());
    ASSERT_TRUE(waitGone());
    EXPECT_EQ(owner.kinds(), (Kinds{Th_Disconnecting, Th_Disconnected, Th_Destroying, Th_Destroy}));
    ASSERT_EQ(owner.errors.size(), 1);
    EXPECT_TRUE(owner.errors[0].endsWith("killed"));
    // A new login can start: a new console connects.
    make();
    connect();
    EXPECT_TRUE(console->Conectado());
}

TEST_F(ConsoleLifecycleTest, CloseRequestsOnlyHideTheWindowBeforeTheShutdownAllowsIt)
{
    connect();
    console->Show();
    EXPECT_FALSE(console->FormCloseQuery());
    EXPECT_FALSE(console->Visible());
    drainEvents();
    EXPECT_TRUE(console);
    EXPECT_FALSE(console->CanClose());
}

TEST_F(ConsoleLifecycleTest, QrPresentationByType)
{
    connect();
    owner.notices.clear();
    browser->runs.clear();
    owner.hasQrHandler = false;
    try {
        console->StartQrCode(Ft_None, false);
        FAIL() << "no failure";
    } catch (const EngineError &e) {
        EXPECT_EQ(e.text(), EngineText(TXT_ONGETQRCODE_NOT_SET));
    }
    EXPECT_TRUE(owner.notices.empty());

    owner.hasQrHandler = true;
    console->StartQrCode(Ft_None, false);
    drainEvents();
    EXPECT_FALSE(console->FormQrCode()->Visible()); // no window, the capture runs alone
    EXPECT_TRUE(console->FormQrCode()->FTimerGetQrCode->isActive());
    EXPECT_EQ(owner.kinds(), Kinds{Th_ConnectingFt_Desktop});
    ASSERT_EQ(browser->runs.size(), 1u);
    EXPECT_TRUE(browser->runs[0].script.contains("\"getQrCode\""));

    browser->runs.clear();
    console->StartQrCode(Ft_Http, true);
    drainEvents();
    EXPECT_TRUE(console->Visible());
    EXPECT_EQ(owner.notices.back().kind, Th_ConnectingFt_HTTP);
    ASSERT_EQ(browser->runs.size(), 1u);
    EXPECT_TRUE(browser->runs[0].script.contains("\"getQrCodeWEB\""));
    // The capture tick follows the presentation type.
    browser->runs.clear();
    tick(console->FormQrCode()->FTimerGetQrCode);
    ASSERT_EQ(browser->runs.size(), 1u);
    EXPECT_TRUE(browser->runs[0].script.contains("\"getQrCodeWEB\""));

    // Stopping the web presentation disconnects, which ends this console.
    console->StopQrCode(Ft_Http);
    EXPECT_FALSE(console->Conectado());
    ASSERT_TRUE(waitGone());
    EXPECT_EQ(owner.status, Inject_Destroy);
}

TEST_F(ConsoleLifecycleTest, ClosingTheDesktopQrWindowStopsThePage)
{
    connect();
    console->StartQrCode(Ft_Desktop, false);
    EXPECT_TRUE(console->FormQrCode()->Visible());
    owner.notices.clear();
    console->FormQrCode()->CLoseForm()(console->FormQrCode());
    EXPECT_EQ(owner.notices.back().kind, Th_Abort);
}

TEST_F(ConsoleLifecycleTest, OwnerWithoutAReadyPageScriptIsRefused)
{
    OwnerStub notReady;
    notReady.ready = false;
    try {
        console->setOwnerForm(&notReady);
        FAIL() << "no failure";
    } catch (const EngineError &e) {
        EXPECT_EQ(e.text(), EngineText(TXT_BROWSER_CLASS_MISSING));
    }
    console->setOwnerForm(nullptr); // clearing the owner is always allowed
    EXPECT_EQ(console->OwnerForm(), nullptr);
}
