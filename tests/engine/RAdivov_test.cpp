// The engine without a real browser: status, events and the dispatch table, the QR presentation
// rules, the checks of every operation and the scripts they make the console run (in a browser
// that records them).

#include "engine/EngineTestSupport.h"

#include "browser/console/TFrmConsole.h"
#include "browser/console/TFrmQRCode.h"
#include "model/TChatList.h"
#include "model/TGetMeClass.h"
#include "model/TResponseCheckIsConnected.h"
#include "model/TResponseCheckIsValidNumber.h"
#include "model/TResponseGetProfilePicThumb.h"
#include "model/TResultQRCodeClass.h"
#include "support/QStringPrinter.h"
#include "support/RecordingPrompt.h"
#include "support/ScriptedPrompt.h"
#include "util/EngineError.h"
#include "util/IniStore.h"
#include "util/ServiceMetrics.h"
#include "util/TEngineTexts.h"
#include "util/UiThread.h"

#include <QElapsedTimer>
#include <QTimer>
#include <algorithm>
#include <gtest/gtest.h>
#include <map>
#include <random>
#include <set>
#include <thread>

using namespace engine_test;

namespace {

const QString kId = QStringLiteral("5511987654321@c.us");
const QString kLocal = QStringLiteral("11987654321"); // completed to kId
const QString kGroup = QStringLiteral("120363000000000001@g.us");

QString text(TTextKey key)
{
    return EngineText(key);
}

// Each test gets a new engine whose browser is a recorder instead of Chromium. Engine events are
// collected by name in events, error reports as "error | detail" in reports, and the scripts sent
// to the page in page->scripts. Tests drive the engine through its public calls or through notify,
// then compare these three lists.
class EngineTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The engine's constructor throws when the browser runtime has not been started, so this
        // check comes first and shows the start error instead.
        ASSERT_TRUE(Environment::get().started()) << GlobalCEFApp->startError().toStdString();
        engine = std::make_unique<RAdivov>();
        // Has to be in place before any login start, since that is when the engine creates its
        // browser.
        engine->setBrowserFactory(recordingFactory(page));
        // drawDelay(0) is 0, so delayed operations become due as soon as events are processed, and
        // tests need not wait for a random pause.
        engine->Config().AutoDelay = 0;
        recordEvents();
    }
    // The handlers write to events and reports, which are declared after engine and would
    // therefore be destroyed before it. Ending the engine here keeps those lists alive for events
    // raised during its shutdown.
    void TearDown() override { engine.reset(); }

    // Every event appends its name; OnGetQrCode says whether the code was empty.
    void recordEvents()
    {
        RAdivov &e = *engine;
        // Makes a handler that records a fixed name. The pointer alone is captured, which is
        // enough because the callers pass string literals.
        const auto note = [this](const char *name) {
            return [this, name](QObject *) { events << name; };
        };
        e.OnDisconnectedBrute = note("OnDisconnectedBrute");
        e.OnGetUnReadMessages = [this](TChatList *) { events << "OnGetUnReadMessages"; };
        e.OnGetUnReadMessagesFromMe = [this](TChatList *) {
            events << "OnGetUnReadMessagesFromMe";
        };
        e.OnGetChatList = [this](TChatList *) { events << "OnGetChatList"; };
        e.OnGetMe = [this](TGetMeClass *me) { events << (me ? "OnGetMe" : "OnGetMe(nothing)"); };
        e.OnGetBatteryLevel = note("OnGetBatteryLevel");
        e.OnIsConnected = [this](QObject *, bool c) {
            events << QString("OnIsConnected(%1)").arg(c ? 1 : 0);
        };
        e.OnGetCheckIsValidNumber = [this](QObject *, const QString &n, bool v) {
            events << QString("OnGetCheckIsValidNumber(%1,%2)").arg(n).arg(v ? 1 : 0);
        };
        e.OnGetProfilePicThumb = [this](QObject *, const QString &b) {
            events << "OnGetProfilePicThumb(" + b + ")";
        };
        e.OnGetQrCode = [this](QObject *sender, TResultQRCodeClass *qr) {
            EXPECT_EQ(sender, engine.get());
            events << (qr && qr->AQrCode.isEmpty() ? "OnGetQrCode(empty)" : "OnGetQrCode");
        };
        e.OnGetMyNumber = note("OnGetMyNumber");
        e.OnGetIsDelivered = note("OnGetIsDelivered");
        e.OnGetStatus = note("OnGetStatus");
        e.OnConnected = note("OnConnected");
        e.OnDisconnected = note("OnDisconnected");
        e.OnAfterInitialize = note("OnAfterInitialize");
        e.OnErroAndWarning = [this](QObject *sender, const QString &error, const QString &detail) {
            // Reports must arrive on the UI thread even when the operation was called from another
            // one; QueuedOperationsFromAnotherThread relies on this check.
            EXPECT_TRUE(UiThread::isCurrent());
            EXPECT_EQ(sender, engine.get());
            reports << error + " | " + detail;
        };
    }

    // Enters the engine at the point where notifications arrive, so a test can play the page's
    // part without a page. The call is synchronous. Payloads in these tests are mostly locals of
    // the caller, so the engine has to be done with them when the call returns.
    void notify(TTypeHeader h, const QString &value = {}, TResponseObject *payload = nullptr)
    {
        engine->Int_OnNotificationCenter(h, value, payload);
    }

    // The login start with the recording browser: a console that is connected.
    void startConsole()
    {
        // Leaves the engine at Server_Connecting with a connected console, but not logged in.
        // Tests that need a login use loggedIn instead.
        engine->FormQrCodeStart(false);
        ASSERT_TRUE(FrmConsole);
        ASSERT_TRUE(FrmConsole->Conectado());
        pump(50); // the QR capture of the start reaches the browser
        // Dropped together with the events of the start, so a test compares nothing but what it
        // caused itself.
        page->scripts.clear();
        events.clear();
    }

    // Waits for count scripts, then a little longer to see no more arrive.
    QStringList scriptsAfter(int count)
    {
        // The result of the wait is not checked here: after a timeout the caller gets a list that
        // is too short, and its comparison fails showing what did arrive.
        waitUntil([&] { return page->scripts.size() >= count; }, 10000);
        pump(30);
        QStringList scripts = page->scripts;
        // Emptied on the way out, so successive calls in a loop each see the scripts of their own
        // operation.
        page->scripts.clear();
        return scripts;
    }

    // Shared with the browser factory, so it outlives a browser and even the engine. page->created
    // adds up over all browsers of a test, while page->browser refers to the current one and is
    // empty once that has ended.
    std::shared_ptr<RecordingBrowser::State> page = std::make_shared<RecordingBrowser::State>();
    std::unique_ptr<RAdivov> engine;
    // Logged in on a console with the recording browser.
    void loggedIn()
    {
        // Plays the two notifications of a successful login in their order, then clears the lists.
        // It may be called again on the same engine once the previous console is gone; the tests
        // that loop over cases do so.
        startConsole();
        notify(Th_Connected);
        notify(Th_Initialized);
        ASSERT_EQ(engine->Status(), Inject_Initialized);
        events.clear();
        reports.clear();
        page->scripts.clear();
        // The console reports a failed browser as its own sender.
        engine->OnErroAndWarning = [this](QObject *, const QString &error, const QString &detail) {
            EXPECT_TRUE(UiThread::isCurrent());
            reports << error + " | " + detail;
        };
    }

    QStringList events;
    QStringList reports;
};

// Switches the automatic browser recovery on or off for one test.
class RecoverySetting
{
public:
    // The setting lives in the ini store, not in the engine, so it would carry over to later
    // tests. Writing false in the destructor restores it also when an ASSERT leaves the test
    // early.
    explicit RecoverySetting(bool on) { set(on); }
    ~RecoverySetting() { set(false); }

private:
    static void set(bool on)
    {
        IniStore::writeBool(RAdivov::kSectionBrowserRecovery, RAdivov::kKeyBrowserRecovery, on);
    }
};

const QString kLogoutScript = QStringLiteral("localStorage.clear(); location.reload();");

} // namespace

// ---- status and creation -------------------------------------------------------------------

TEST_F(EngineTest, StartsDisconnectedWithItsSettings)
{
    EXPECT_EQ(engine->Status(), Server_Disconnected);
    EXPECT_EQ(engine->Version(), "4.0.4.0");
    EXPECT_EQ(engine->BatteryLevel(), -1);
    EXPECT_EQ(engine->FormQrCodeType(), Ft_Http);
    EXPECT_EQ(engine->LanguageInject(), TL_Portugues_BR);
    // A second engine, because SetUp has changed the first one: AutoDelay is 1000 here, although a
    // settings object built on its own starts with 2500.
    const RAdivov fresh;
    EXPECT_EQ(fresh.Config().AutoDelay, 1000);
    EXPECT_EQ(fresh.Config().SecondsMonitor, 3);
    EXPECT_EQ(fresh.Config().LowBatteryIs(), 30);
    EXPECT_FALSE(FrmConsole) << "no browser starts before a login";
}

TEST_F(EngineTest, CreationNeedsTheBrowserRuntime)
{
    // Passed in place of the global runtime, which is already started in this test program, so the
    // refusal can be tested without stopping the real one.
    TCEFConfig notStarted;
    try {
        RAdivov engineWithout(nullptr, &notStarted);
        FAIL() << "created without a runtime";
    } catch (const EngineError &e) {
        EXPECT_EQ(e.text(), "\r\n" + text(TXT_BROWSER_NOT_INITIALIZED));
    }
}

TEST_F(EngineTest, StatusTexts)
{
    // Notification and the status it must lead to. Th_Initialized has to stay last: the
    // StatusToStr() call without argument further down describes the status that the final step
    // left behind.
    const std::pair<TTypeHeader, TStatusType> steps[] = {
        {Th_Connecting, Server_Connecting},
        {Th_GetQrCodeForm, Server_ConnectingReaderCode},
        {Th_ConnectingNoPhone, Server_ConnectingNoPhone},
        {Th_Disconnecting, Server_Disconnecting},
        {Th_Destroying, Inject_Destroying},
        {Th_Destroy, Inject_Destroy},
        {Th_Abort, Server_Disconnected},
        {Th_Connected, Server_Connected},
        {Th_Initialized, Inject_Initialized},
    };
    for (const auto &[header, status] : steps) {
        notify(header);
        EXPECT_EQ(engine->Status(), status) << TypeHeaderName(header);
    }
    EXPECT_EQ(RAdivov::StatusToStr(Server_Disconnecting),
              "Desconectado do Servidor de serviço e RAdivov ");
    EXPECT_EQ(RAdivov::StatusToStr(Inject_Destroy),
              "RAdivov finalizado. Aguarde o fechamento automático da aplicação.");
    EXPECT_EQ(engine->StatusToStr(), "Conectado com sucesso ao Servidor de serviço");
    // Indexed by the numeric value of the status, so the order here must follow the enum. A status
    // inserted in the middle shifts the later entries and shows up as wrong texts with their
    // index.
    const TTextKey keys[TStatusTypeCount] = {
        TXT_CONNECTED_OK,    TXT_INITIALIZING_SERVER, TXT_DESTROYING,       TXT_FINISHED,
        TXT_NOT_CONNECTED,   TXT_DISCONNECTED,        TXT_SERVER_CONNECTED, TXT_LOGOUT_BY_PHONE,
        TXT_WAIT_CONNECTING, TXT_PHONE_OFF,           TXT_WAITING_QR_SCAN,  TXT_CONNECT_TIMEOUT};
    for (int s = 0; s < TStatusTypeCount; ++s)
        EXPECT_EQ(RAdivov::StatusToStr(TStatusType(s)), text(keys[s])) << s;
    // The twelve texts belong to the values 0 to 11, so 12 is the first value outside. It must
    // answer an empty text and not read past the table.
    EXPECT_EQ(RAdivov::StatusToStr(TStatusType(12)), "");
}

TEST_F(EngineTest, AuthOnlyWhenInitialized)
{
    // Being connected to the server is not enough: Th_Connected is among the refused cases.
    // Auth(false) answers quietly, Auth(true) raises the error for callers that want to stop
    // there.
    for (TTypeHeader h : {Th_Connecting, Th_Connected, Th_GetQrCodeForm, Th_Destroy}) {
        notify(h);
        EXPECT_FALSE(engine->Auth(false));
        EXPECT_FALSE(engine->Authenticated());
        try {
            engine->Auth(true);
            ADD_FAILURE() << "Auth(true) passed in " << int(engine->Status());
        } catch (const EngineError &e) {
            EXPECT_EQ(e.text(), "Não Conectado ao Servidor de serviço e RAdivov");
        }
    }
    notify(Th_Initialized);
    EXPECT_TRUE(engine->Auth(true));
    EXPECT_TRUE(engine->TestConnect());
}

// ---- the dispatch table --------------------------------------------------------------------

TEST_F(EngineTest, NotificationsWithoutConsole)
{
    struct Case
    {
        TTypeHeader header;
        QString value;
        QStringList events;
        TStatusType status; // after the notification, starting from Server_Connecting
    };
    // Each row is one notification without a console. Rows with an empty event list are
    // notifications that must be tolerated without any effect. Th_Disconnected keeps
    // Server_Connecting here because the engine was not connected; ConnectedStateChanges shows the
    // same notification after a connection.
    const Case cases[] = {
        {Th_Connected, {}, {"OnConnected", "OnGetStatus"}, Server_Connected},
        {Th_Initialized, {}, {"OnAfterInitialize", "OnGetStatus"}, Inject_Initialized},
        {Th_Initializing, {}, {}, Server_Connecting},
        {Th_Disconnected, {}, {"OnGetStatus", "OnGetQrCode(empty)"}, Server_Connecting},
        {Th_ConnectedDown, {}, {"OnGetStatus"}, Server_ConnectedDown},
        {Th_ForceDisconnect, {}, {"OnDisconnectedBrute"}, Server_Connecting},
        {Th_GetMyNumber, "5511987654321", {"OnGetMyNumber"}, Server_Connecting},
        {Th_getIsDelivered, "551187654321", {"OnGetIsDelivered"}, Server_Connecting},
        {Th_GetCheckIsConnected, {}, {}, Server_Connecting},
        {Th_AlterConfig, {}, {}, Server_Connecting},
        {Th_ConnectingFt_Desktop, {}, {}, Server_Connecting},
        {Th_ConnectingFt_HTTP, {}, {}, Server_Connecting},
        {Th_GetQrCodeWEB, {}, {}, Server_Connecting},
        {Th_GetAllContacts, {}, {}, Server_Connecting},
        {Th_GetReserv4, {}, {}, Server_Connecting},
        {Th_None, {}, {}, Server_Connecting},
    };
    for (const Case &c : cases) {
        // Every row starts from the same status, so its expected result does not depend on the row
        // before. Events of this reset are cleared right after it.
        notify(Th_Connecting);
        events.clear();
        notify(c.header, c.value);
        pump(5); // a disconnect asked for by the page runs after the notification
        EXPECT_EQ(events, c.events) << TypeHeaderName(c.header);
        EXPECT_EQ(engine->Status(), c.status) << TypeHeaderName(c.header);
    }
    // Set by two rows in the middle of the table and kept through the later ones. The stored value
    // is the display mask, not the raw digits: 5511987654321 is read back as +55 (11) 9.8765-4321.
    EXPECT_EQ(engine->MyNumber(), "+55 (11) 9.8765-4321");
    EXPECT_EQ(engine->IsDelivered(), "+55 (11) 8765-4321");
}

TEST_F(EngineTest, ConnectedStateChanges)
{
    notify(Th_Connected);
    events.clear();
    // The second notification must be swallowed completely, otherwise an application would run its
    // connect handler twice for one connection.
    notify(Th_Connected);
    EXPECT_TRUE(events.isEmpty()) << "already connected: no event at all";
    // Coming from a connected state, the notification also raises OnDisconnected and changes the
    // status, which it does not do from Server_Connecting.
    notify(Th_Disconnected);
    EXPECT_EQ(events, QStringList({"OnDisconnected", "OnGetStatus", "OnGetQrCode(empty)"}));
    EXPECT_EQ(engine->Status(), Server_Disconnected);
}

TEST_F(EngineTest, PayloadEvents)
{
    // The chat lists need their payload: without one nothing is raised and the error says so.
    for (TTypeHeader h : {Th_GetAllChats, Th_GetUnreadMessages, Th_getUnreadMessagesFromMe}) {
        try {
            notify(h);
            ADD_FAILURE() << "no payload accepted";
        } catch (const EngineError &e) {
            EXPECT_EQ(e.text(), "Erro Desconhecido in Int_OnNotificationCenter");
        }
        // The same header again, now with a list. The refused call before it must have raised
        // nothing, so each header appears exactly once in the events compared after the loop.
        TChatList chats;
        notify(h, {}, &chats);
    }
    EXPECT_EQ(events,
              QStringList({"OnGetChatList", "OnGetUnReadMessages", "OnGetUnReadMessagesFromMe"}));
    events.clear();
    TGetMeClass me;
    notify(Th_GetMe, {}, &me);
    // Unlike the chat lists, this answer may come without a payload: the handler is still called,
    // with a null pointer, so handlers have to test for it.
    notify(Th_GetMe);
    EXPECT_EQ(events, QStringList({"OnGetMe", "OnGetMe(nothing)"}));
}

TEST_F(EngineTest, NotificationsWithConsole)
{
    startConsole();
    // The engine's start-up answer: its own number, then the contacts, which the console
    // answers with Th_Initialized.
    notify(Th_Initializing);
    EXPECT_EQ(engine->Status(), Inject_Initialized);
    // The first pair is what Th_Initialized raises in the table above; one more OnGetStatus
    // follows. Without a console the same Th_Initializing raised nothing.
    EXPECT_EQ(events, QStringList({"OnAfterInitialize", "OnGetStatus", "OnGetStatus"}));
    EXPECT_EQ(scriptsAfter(1), QStringList{"getMyNumber();"});

    // The payload objects parse the page's JSON in their constructors, so these tests use the same
    // text form that the page would send.
    TResponseCheckIsValidNumber valid(R"({"result":true,"number":"5511911110001@c.us"})");
    TResponseCheckIsConnected connected(R"({"result":true})");
    TResponseGetProfilePicThumb picture(R"({"result":"data:image/png;base64,QUJD"})");
    events.clear();
    notify(Th_GetCheckIsValidNumber, {}, &valid);
    notify(Th_GetCheckIsValidNumber); // members are read only from a payload
    notify(Th_GetCheckIsConnected, {}, &connected);
    notify(Th_GetProfilePicThumb, {}, &picture);
    // Three events for four notifications, as the one without payload is ignored. The picture
    // arrives as a data URI, and the handler gets just the part after the comma, QUJD.
    EXPECT_EQ(events, QStringList({"OnGetCheckIsValidNumber(5511911110001@c.us,1)",
                                   "OnIsConnected(1)", "OnGetProfilePicThumb(QUJD)"}));

    engine->Config().SetZoom(3); // Th_AlterConfig
    EXPECT_EQ(FrmConsole->Zoom(), -3);
    // Battery watching depends on a handler being present. Setting one must switch it on in a
    // console that is already running, not just in the next one.
    EXPECT_FALSE(FrmConsole->MonitorLowBattry());
    engine->setOnLowBattery([](QObject *) {});
    EXPECT_TRUE(FrmConsole->MonitorLowBattry());

    // The console's last chat list, by position.
    FrmConsole->OnConsoleMessage(
        R"({"name":"getAllChats","result":"{\"result\":[{\"id\":\"a@c.us\"},{\"id\":\"b@c.us\"}]}"})");
    // The list holds two chats, so 1 is the last valid position. Positions 2 and -1 must answer
    // null instead of reading outside the list.
    ASSERT_TRUE(engine->GetChat(1));
    EXPECT_EQ(engine->GetChat(1)->id, "b@c.us");
    EXPECT_FALSE(engine->GetChat(2));
    EXPECT_FALSE(engine->GetChat(-1));
}

TEST_F(EngineTest, AutoStartAndScriptUpdates)
{
    QObject *updatedBy = nullptr;
    engine->OnUpdateJS = [&](QObject *sender) { updatedBy = sender; };
    engine->InjectJS().UpdateNow();
    EXPECT_EQ(updatedBy, engine.get()) << "the loader's news come from the engine";

    // Loaded starts a login by itself when AutoStart is set; without the setting it must leave the
    // browser alone.
    engine->Loaded(); // AutoStart off
    EXPECT_FALSE(FrmConsole);
    engine->Config().AutoStart = true;
    engine->Loaded();
    EXPECT_TRUE(FrmConsole);
}

TEST_F(EngineTest, LanguageOfTheTexts)
{
    engine->setLanguageInject(TL_English);
    // Compared with EngineText in the current language, then with the Portuguese text as unequal,
    // so the check cannot pass when the switch had no effect.
    EXPECT_EQ(engine->StatusToStr(), text(TXT_NOT_CONNECTED));
    EXPECT_NE(engine->StatusToStr(), "Não Conectado ao Servidor de serviço e RAdivov");
    // EngineText takes no engine, so the language reaches beyond this object. Going back to
    // Portuguese matters because other tests compare Portuguese texts.
    engine->setLanguageInject(TL_Portugues_BR);
    EXPECT_EQ(engine->StatusToStr(), "Não Conectado ao Servidor de serviço e RAdivov");
}

TEST_F(EngineTest, BatteryReport)
{
    struct Case
    {
        QString value;
        bool lowHandler;
        int level;
        QString event;
    };
    // The limit is the default of 30 and belongs to the low range: 31 raises the normal event, 30
    // the low one. Text that is not a whole number gives -1 and therefore counts as low. Without a
    // low battery handler neither event is raised, not even for 99, but the level is still stored.
    const Case cases[] = {
        {"31", true, 31, "OnGetBatteryLevel"},
        {"30", true, 30, "OnLowBattery"},
        {"abc", true, -1, "OnLowBattery"},
        {"12.5", true, -1, "OnLowBattery"},
        {"5", false, 5, ""},
        {"99", false, 99, ""},
    };
    for (const Case &c : cases) {
        // An empty handler takes the previous row's handler away again, which the last two rows
        // need.
        engine->setOnLowBattery(
            c.lowHandler ? RAdivov::TNotifyEvent([this](QObject *) { events << "OnLowBattery"; })
                         : RAdivov::TNotifyEvent());
        events.clear();
        notify(Th_GetBatteryLevel, c.value);
        EXPECT_EQ(engine->BatteryLevel(), c.level) << c.value.toStdString();
        EXPECT_EQ(events.join(""), c.event) << c.value.toStdString();
    }
}

// ---- QR presentation -----------------------------------------------------------------------

TEST_F(EngineTest, QrPresentationChange)
{
    notify(Th_Initialized);
    events.clear();
    engine->setFormQrCodeType(Ft_Http); // the same type: nothing, even when initialized
    // A different presentation is refused while logged in, and the refusal must leave type, status
    // and events untouched, or a running session would be lost by a mere setting.
    EXPECT_THROW(engine->setFormQrCodeType(Ft_None), EngineError);
    EXPECT_EQ(engine->FormQrCodeType(), Ft_Http);
    EXPECT_EQ(engine->Status(), Inject_Initialized);
    EXPECT_TRUE(events.isEmpty());

    notify(Th_Connecting);
    events.clear();
    // Before the login is complete the change is allowed, but it ends the attempt: the status
    // falls back to Server_Disconnected and an empty QR code tells the application to remove the
    // old picture.
    engine->setFormQrCodeType(Ft_Desktop);
    EXPECT_EQ(engine->FormQrCodeType(), Ft_Desktop);
    EXPECT_EQ(engine->Status(), Server_Disconnected);
    EXPECT_EQ(events, QStringList{"OnGetQrCode(empty)"}) << "no OnGetStatus";
}

TEST_F(EngineTest, QrPresentationChangeStopsThePage)
{
    startConsole();
    engine->setFormQrCodeType(Ft_None);
    // The console stops the page (Th_Abort) and stays.
    EXPECT_EQ(events, QStringList({"OnGetQrCode(empty)", "OnGetStatus"}));
    // With a console the status ends the same way as without one. The difference is the extra
    // OnGetStatus, raised as the console reports that it stopped.
    EXPECT_EQ(engine->Status(), Server_Disconnected);
    EXPECT_TRUE(FrmConsole);
}

TEST_F(EngineTest, LoginStartRefusedWhileClosing)
{
    // Catches the messages meant for the user. A refused login start is shown as a prompt and does
    // not throw, unlike a refused Disconnect, so the calls in the loop need no try block.
    RecordingPrompt prompt;
    for (TTypeHeader h : {Th_Disconnecting, Th_Destroying}) {
        notify(h);
        engine->FormQrCodeStart(true);
        EXPECT_FALSE(FrmConsole);
    }
    ASSERT_EQ(prompt.messages().size(), 2);
    EXPECT_EQ(prompt.messages()[0].text,
              "A sessão anterior ainda está sendo finalizada, tente novamente mais tarde");
    EXPECT_EQ(prompt.messages()[0].kind, UserPrompt::Kind::Error);
    // Two refusals, two messages and still no browser: the check has to come before anything is
    // created.
    EXPECT_EQ(page->created, 0);
}

TEST_F(EngineTest, LoginStartWhileConnectedShowsTheConsole)
{
    startConsole();
    notify(Th_Connected);
    // Remembered before the second call, to show that it opened the existing console's window
    // rather than a second browser on the same profile.
    const int created = page->created;
    EXPECT_FALSE(engine->FormQrCodeShowing());
    engine->FormQrCodeStart(false); // taken as a request to view
    EXPECT_TRUE(engine->FormQrCodeShowing());
    EXPECT_EQ(page->created, created) << "no second browser";
}

// ---- disconnect ----------------------------------------------------------------------------

TEST_F(EngineTest, DisconnectRefusedWhileClosing)
{
    for (TTypeHeader h : {Th_Disconnecting, Th_Destroying}) {
        // Both closing states must refuse. A second shutdown started inside the first would work
        // on a console that is already being taken down.
        notify(h);
        try {
            engine->Disconnect();
            ADD_FAILURE() << "accepted while closing";
        } catch (const EngineError &e) {
            EXPECT_EQ(e.text(), "Aguarde... Finalizando aplicação");
        }
    }
}

TEST_F(EngineTest, DisconnectEndsTheConsoleOnce)
{
    startConsole();
    engine->Disconnect();
    // Checked right after the call, so Disconnect has to return with the shutdown complete, not
    // merely requested.
    EXPECT_EQ(engine->Status(), Inject_Destroy);
    EXPECT_FALSE(FrmConsole) << "a destroyed console is never reachable";
    EXPECT_TRUE(page->closed);
    EXPECT_TRUE(events.contains("OnGetStatus"));
    events.clear();
    engine->Disconnect(); // the same console: returns at once
    EXPECT_TRUE(events.isEmpty());

    // A second login creates a new console.
    engine->FormQrCodeStart(false);
    ASSERT_TRUE(FrmConsole);
    // The count includes the browser of the first login. The engine object is reusable after
    // Inject_Destroy, and the new attempt begins at Server_Connecting again.
    EXPECT_EQ(page->created, 2);
    EXPECT_EQ(engine->Status(), Server_Connecting);
}

TEST_F(EngineTest, PendingOperationsNeverReachADestroyedConsole)
{
    startConsole();
    // Three seconds are enough for the whole shutdown to finish first, so the message comes due
    // when there is no console left to run it.
    engine->setDelaySource([](int) { return 3000; });
    engine->Send(kLocal, "depois");
    engine->Disconnect();
    ASSERT_EQ(engine->pendingOperations(), 1u) << "still waiting when the console is gone";
    // Removes what the shutdown itself sent to the page. Anything recorded from here on could come
    // from the late operation alone.
    page->scripts.clear();
    ASSERT_TRUE(waitUntil([&] { return engine->pendingOperations() == 0; }, 20000));
    pump(20);
    EXPECT_TRUE(page->scripts.isEmpty()) << page->scripts.join("\n").toStdString();
}

TEST_F(EngineTest, PageLossDisconnectsAfterTheNotification)
{
    startConsole();
    // The page lost its connection and the engine has to disconnect, but the notification may come
    // from the console itself. Destroying the console inside this call would pull it away from
    // under its own caller, so the shutdown waits for a later event.
    notify(Th_ForceDisconnect);
    EXPECT_TRUE(FrmConsole) << "not shut down under the notifying call";
    ASSERT_TRUE(waitUntil([&] { return engine->Status() == Inject_Destroy; }, 30000));
    EXPECT_TRUE(events.contains("OnDisconnectedBrute"));
    EXPECT_FALSE(FrmConsole);
}

TEST_F(EngineTest, EngineDestructionEndsItsConsole)
{
    startConsole();
    engine.reset();
    EXPECT_FALSE(FrmConsole);
    EXPECT_FALSE(page->browser) << "the browser ended with the console";
}

// ---- logout --------------------------------------------------------------------------------

TEST_F(EngineTest, LogoutReachesThePageBeforeTheShutdown)
{
    startConsole();
    engine->Logtout();
    // Logtout only queues the script. Delivery is reported once the page has shown that it ran,
    // which cannot have happened before events are processed.
    EXPECT_FALSE(engine->LogoutDelivered());
    engine->Disconnect(); // right after: the queued logout must not be lost
    const int logout = page->scripts.indexOf("localStorage.clear(); location.reload();");
    const int stop = page->scripts.indexOf("stopMonitor();");
    ASSERT_GE(logout, 0) << page->scripts.join("\n").toStdString();
    // indexOf gives -1 for a missing script, so the monitor stop may be absent, but when present
    // it must come after the logout. The reverse order would tear the page down with the account
    // still logged in.
    EXPECT_TRUE(stop < 0 || logout < stop);
    EXPECT_TRUE(engine->LogoutDelivered());
    EXPECT_TRUE(reports.isEmpty()) << reports.join("\n").toStdString();
    EXPECT_EQ(page->scripts.count("localStorage.clear(); location.reload();"), 1)
        << "the queued logout does not run a second time";
    pump(20);
}

// The page went away and its browser never reports its end: the logout is reported as lost,
// and the disconnect still ends, through its fallback.
TEST_F(EngineTest, LogoutToALostPageIsReportedAndTheShutdownStillEnds)
{
    startConsole();
    page->reportClose = false;
    // Disconnects the console directly, behind the engine's back. Since the browser never reports
    // its end, the console object stays, and the engine has to deal with one that can no longer
    // run scripts.
    FrmConsole->DisConnect();
    engine->Logtout();
    engine->Disconnect();
    EXPECT_FALSE(engine->LogoutDelivered());
    EXPECT_EQ(reports, QStringList{"Você não está conectado ao Servidor de serviço | Logtout"});
    EXPECT_EQ(engine->Status(), Inject_Destroy);
    EXPECT_FALSE(FrmConsole);
}

TEST_F(EngineTest, LogoutWithoutAnswerFromThePageIsReported)
{
    startConsole();
    page->answerConsoleLog = false; // a page that never shows the script ran
    engine->Logtout();
    // Lets the queued logout run before the shutdown begins. What is missing afterwards is the
    // page's confirmation, not the script.
    pump(20);
    engine->Disconnect();
    EXPECT_FALSE(engine->LogoutDelivered());
    // Different text from the case of a lost page: there the script could not be run at all, here
    // it ran without a sign of success.
    EXPECT_EQ(reports, QStringList{RAdivov::kLogoutNotConfirmed + " | Logtout"});
}

TEST_F(EngineTest, LogoutConfirmedByThePageReload)
{
    startConsole();
    page->answerConsoleLog = false;
    engine->Logtout();
    pump(20);
    page->browser->changeTitle("WhatsApp"); // the reloaded page
    EXPECT_TRUE(engine->LogoutDelivered());
}

// ---- operations: scripts, kinds and checks -------------------------------------------------

namespace {

// How a call reaches the page. Delayed operations wait in the scheduler for a drawn pause;
// Undelayed ones are queued without a pause and run when the UI thread gets to them; Direct ones
// act during the call and so can pass a failure to the caller.
enum class Kind { Delayed, Undelayed, Direct };

// One row of the table that several tests below run through. The call takes the engine as a
// parameter, so the table is independent of any fixture.
struct Operation
{
    const char *name;
    Kind kind;
    std::function<void(RAdivov &)> call;
    // Must name every script of the operation, repeated ones too: its size is the number of
    // scripts a test waits for.
    QStringList scripts; // in any order: deferred console calls run after direct ones
};

QString seen(const QString &id = kId)
{
    return "window.WAPI.sendSeen(\"" + id + "\")";
}

QString deleted(const QString &id = kId)
{
    return "window.WAPI.deleteConversation(\"" + id + "\")";
}

const QString kGroupId = kGroup;

// Builds the table anew on each call. The expected texts are written out in full, so they also fix
// the escaping: a quote gets a backslash, and a CR LF pair becomes the two characters of a \n
// escape. Where a stage is given, a second sendSeen and a deleteConversation follow the send.
std::vector<Operation> operations()
{
    // A local copy that the lambdas capture by value, since they are called long after this
    // function has returned. kLocal needs no capture, being a namespace constant.
    const QString g = kGroupId;
    const QString id = kId;
    return {
        {"Send",
         Kind::Delayed,
         [](RAdivov &e) { e.Send(kLocal, "Oi \"você\"\r\nlinha 2"); },
         {seen(), "window.WAPI.sendMessageToID(\"" + id + "\",\"Oi \\\"você\\\"\\nlinha 2\")"}},
        {"Send with stage",
         Kind::Delayed,
         [](RAdivov &e) { e.Send(kLocal, "Oi", "1"); },
         {seen(), "window.WAPI.sendMessageToID(\"" + id + "\",\"Oi\")", seen(), deleted()}},
        {"SendBase64",
         Kind::Delayed,
         [](RAdivov &e) {
             // The line break inside the data must disappear, because the page gets one unbroken
             // data URI, and the path is cut down to its last part, foto.png.
             e.SendBase64("data:image/png;base64,AAAA\r\nBBBB", kLocal, "/tmp/x/foto.png", "leg");
         },
         {seen(), "window.WAPI.sendImage(\"data:image/png;base64,AAAABBBB\",\"" + id +
                      "\", \"foto.png\", \"leg\")"}},
        {"SendLinkPreview",
         Kind::Delayed,
         [](RAdivov &e) { e.SendLinkPreview(kLocal, "https://exemplo.com/v", "veja"); },
         {seen(), "window.WAPI.sendLinkWithAutoPreview(\"" + id +
                      "\", \"https://exemplo.com/v\", \"veja\")"}},
        {"SendLocation",
         Kind::Delayed,
         [](RAdivov &e) { e.SendLocation(kLocal, "-23.5", "-46.6", "Casa", "Rua A"); },
         {seen(), "window.WAPI.sendLocation(\"" + id +
                      "\",{lat:\"-23.5\",lng:\"-46.6\",name:\"Casa\",address:\"Rua A\",});"}},
        {"SendContact",
         Kind::Delayed,
         [](RAdivov &e) { e.SendContact(kLocal, "11911110001", "Ana"); },
         {"window.WAPI.sendContact(\"" + id + "\", \"11911110001\")"}},
        {"SendButtons",
         Kind::Delayed,
         [](RAdivov &e) { e.SendButtons(kLocal, "Titulo", "[{\"id\":1}]", "rodape", "x"); },
         {seen(), "window.WAPI.sendButtons(\"" + id + "\",\"Titulo\",[{\"id\":1}],\"rodape\")",
          seen(), deleted()}},
        {"SendButtonList",
         Kind::Delayed,
         [](RAdivov &e) { e.SendButtonList(kLocal, "T1", "T2", "TB", "[1]"); },
         {seen(), "window.WAPI.sendOptions(\"" + id + "\",\"T1\",\"\",\"T2\",\"TB\",[1])"}},
        {"sendPool",
         Kind::Delayed,
         [g](RAdivov &e) { e.sendPool(g, "Enquete", "[\"a\"]"); },
         {"window.WAPI.sendPool(\"" + g + "\",\"Enquete\", [\"a\"])"}},
        {"markUnRead",
         Kind::Delayed,
         [](RAdivov &e) { e.markUnRead(kLocal); },
         {"window.WAPI.markUnRead(\"" + id + "\")"}},
        {"GetUnReadMessages",
         Kind::Delayed,
         [](RAdivov &e) { EXPECT_EQ(e.GetUnReadMessages(), ""); },
         {"window.WAPI.getUnreadMessages(includeMe=\"True\", includeNotifications=\"True\", "
          "use_unread_count=\"True\");"}},
        {"CheckDelivered",
         Kind::Delayed,
         [](RAdivov &e) { EXPECT_EQ(e.CheckDelivered(), ""); },
         {"window.WAPI.getDelivered();"}},
        {"createGroup",
         Kind::Delayed,
         [](RAdivov &e) { e.createGroup("Grupo", kLocal); },
         {"window.WAPI.createGroup(\"Grupo\", \"" + id +
          "\");setTimeout(function(){ window.WAPI.getAllGroups(); }, 3000);"}},
        {"GroupAddParticipant",
         Kind::Undelayed,
         [g](RAdivov &e) { e.GroupAddParticipant(g, kLocal); },
         {"window.WAPI.addParticipant(\"" + g + "\", \"" + id +
          "\");setTimeout(function(){ window.WAPI.getGroupParticipantIDs(\"" + g +
          "\"); }, 3000);"}},
        {"GroupRemoveParticipant",
         Kind::Undelayed,
         [g](RAdivov &e) { e.GroupRemoveParticipant(g, kLocal); },
         {"window.WAPI.removeParticipant(\"" + g + "\", \"" + id +
          "\");setTimeout(function(){ window.WAPI.getGroupParticipantIDs(\"" + g +
          "\"); }, 3000);"}},
        {"GroupPromoteParticipant",
         Kind::Undelayed,
         [g](RAdivov &e) { e.GroupPromoteParticipant(g, kLocal); },
         {"window.WAPI.promoteParticipant(\"" + g + "\", \"" + id +
          "\");setTimeout(function(){ window.WAPI.getGroupAdmins(\"" + g + "\"); }, 3000);"}},
        {"GroupDemoteParticipant",
         Kind::Undelayed,
         [g](RAdivov &e) { e.GroupDemoteParticipant(g, kLocal); },
         {"window.WAPI.demoteParticipant(\"" + g + "\", \"" + id +
          "\");setTimeout(function(){ window.WAPI.getGroupAdmins(\"" + g + "\"); }, 3000);"}},
        {"GroupLeave",
         Kind::Undelayed,
         [g](RAdivov &e) { e.GroupLeave(g); },
         {"window.WAPI.leaveGroup(\"" + g + "\");"}},
        {"GroupDelete",
         Kind::Undelayed,
         [g](RAdivov &e) { e.GroupDelete(g); },
         {"window.WAPI.deleteConversation(\"" + g +
          "\");setTimeout(function(){ window.WAPI.getAllGroups(); }, 3000);"}},
        {"GroupJoinViaLink",
         Kind::Undelayed,
         [](RAdivov &e) { e.GroupJoinViaLink("https://chat.whatsapp.com/ABC"); },
         {"window.WAPI.joinGroupViaLink(\"https://chat.whatsapp.com/ABC\");setTimeout("
          "function(){ window.WAPI.getAllGroups(); }, 3000);"}},
        {"GroupRemoveInviteLink",
         Kind::Undelayed,
         [g](RAdivov &e) { e.GroupRemoveInviteLink(g); },
         {"window.WAPI.revokeGroupInviteLink(\"" + g + "\");"}},
        {"listGroupContacts",
         Kind::Undelayed,
         [g](RAdivov &e) { e.listGroupContacts(g); },
         {"window.WAPI.getGroupParticipantIDs(\"" + g + "\");",
          "window.WAPI.getGroupAdmins(\"" + g + "\");"}},
        {"CheckIsValidNumber",
         Kind::Undelayed,
         [](RAdivov &e) { e.CheckIsValidNumber(kLocal); },
         {"window.WAPI.isValidNumber(\"" + id +
          "\").then(result => SetConsoleMessage(\"GetCheckIsValidNumber\", "
          "JSON.stringify(result))).catch(error => SetConsoleMessage(\"GetCheckIsValidNumber\", "
          "JSON.stringify(error)));"}},
        {"NewCheckIsValidNumber",
         Kind::Undelayed,
         [](RAdivov &e) { e.NewCheckIsValidNumber(kLocal); },
         {"window.WAPI.checkNumberStatus(\"" + id + "\");"}},
        {"ReadMessages", Kind::Direct, [](RAdivov &e) { e.ReadMessages(kId); }, {seen()}},
        {"deleteConversation",
         Kind::Direct,
         [](RAdivov &e) { e.deleteConversation("123"); },
         {seen("123"), deleted("123")}},
        {"CleanALLChat",
         Kind::Direct,
         [](RAdivov &e) { e.CleanALLChat(kLocal); },
         {"window.WAPI.clearChat(\"" + id + "\");"}},
        {"GetGroupInviteLink",
         Kind::Direct,
         [g](RAdivov &e) { e.GetGroupInviteLink(g); },
         {"window.WAPI.getGroupInviteLink(\"" + g + "\");"}},
        {"GetAllGroups",
         Kind::Direct,
         [](RAdivov &e) { e.GetAllGroups(); },
         {"window.WAPI.getAllGroups();"}},
        {"GetAllContacts",
         Kind::Direct,
         [](RAdivov &e) { e.GetAllContacts(); },
         {"window.WAPI.getAllContacts();"}},
        {"GetAllChats",
         Kind::Direct,
         [](RAdivov &e) { e.GetAllChats(); },
         {"window.WAPI.getAllChats();"}},
        {"GetMe", Kind::Direct, [](RAdivov &e) { e.GetMe(); }, {"window.WAPI.getMe();"}},
        {"GetStatusContact",
         Kind::Direct,
         [](RAdivov &e) { e.GetStatusContact(kLocal); },
         {"window.WAPI.getStatus(\"" + id + "\");"}},
        {"getProfilePicThumb",
         Kind::Direct,
         [](RAdivov &e) { e.getProfilePicThumb("https://pps.whatsapp.net/v/1"); },
         {"window.WAPI.mvffg(\"https://pps.whatsapp.net/v/1\");"}},
        {"SetProfileName",
         Kind::Direct,
         [](RAdivov &e) { e.SetProfileName("Nome"); },
         {"window.WAPI.setMyName(\"Nome\");"}},
        {"SetStatus",
         Kind::Direct,
         [](RAdivov &e) { e.SetStatus("Ocupado"); },
         {"window.WAPI.setMyStatus(\"Ocupado\");"}},
        {"CheckIsConnected",
         Kind::Direct,
         [](RAdivov &e) { e.CheckIsConnected(); },
         {"window.WAPI.isConnected();"}},
        {"GetBatteryStatus",
         Kind::Direct,
         [](RAdivov &e) { e.GetBatteryStatus(); },
         {"window.WAPI.getBatteryLevel();"}},
        {"ConsoleClear", Kind::Direct, [](RAdivov &e) { e.ConsoleClear(); }, {"console.clear();"}},
    };
}

// Works on its own copy. Comparing sorted lists ignores the order but still notices a missing,
// extra or repeated script.
QStringList sorted(QStringList list)
{
    list.sort();
    return list;
}

} // namespace

TEST_F(EngineTest, OperationsRunTheirScripts)
{
    startConsole();
    for (const Operation &op : operations()) {
        op.call(*engine);
        // Even with a delay of 0 a queued operation must not run inside the call. Direct
        // operations are left out, as they may already have run their script by now.
        if (op.kind != Kind::Direct)
            EXPECT_TRUE(page->scripts.isEmpty()) << op.name << ": ran before the call returned";
        EXPECT_EQ(sorted(scriptsAfter(op.scripts.size())), sorted(op.scripts)) << op.name;
    }
    EXPECT_TRUE(reports.isEmpty()) << reports.join("\n").toStdString();
}

TEST_F(EngineTest, ReadMessagesDeletesWithAutoDelete)
{
    startConsole();
    // Marks the chat as read as before, and now deletes it as well; the table row for ReadMessages
    // shows the same call without the setting, with one script.
    engine->Config().AutoDelete = true;
    engine->ReadMessages(kId);
    EXPECT_EQ(sorted(scriptsAfter(2)), sorted({seen(), deleted()}));
}

TEST_F(EngineTest, SendFileReadsTheFileIntoADataUri)
{
    startConsole();
    const QString file = Environment::get().folder().file("anexo.png");
    // Filled with i * 7 cut to eight bits: index 36 gives 252, index 37 gives 259 and is stored as
    // 3. The content thus has zero and high bytes, which reading the file as text could alter.
    QByteArray bytes(100, '\0');
    for (int i = 0; i < bytes.size(); ++i)
        bytes[i] = char(i * 7);
    Environment::get().folder().write("anexo.png", bytes);
    // Blanks around the path have to be trimmed before the file is opened, or this file would be
    // reported as missing.
    engine->SendFile(kLocal, "  " + file + " ", "legenda");
    const QString image = "window.WAPI.sendImage(\"data:image/png;base64," +
                          QString::fromLatin1(bytes.toBase64()) + "\",\"" + kId +
                          "\", \"anexo.png\", \"legenda\")";
    EXPECT_EQ(sorted(scriptsAfter(2)), sorted({seen(), image}));
    EXPECT_TRUE(reports.isEmpty()) << reports.join("\n").toStdString();
}

// Sends are counted where they go: accepted when queued, delivered when run in the page,
// refused when the engine turns them away (by its report or by an error).
TEST_F(EngineTest, SendsAreCountedFromTheQueueToThePage)
{
    startConsole();
    engine->setDelaySource([](int) { return 0; });
    // One object for the whole process, so its counters still hold the sends of earlier tests.
    // Only differences can be compared.
    ServiceMetrics &m = ServiceMetrics::instance();
    // Snapshot in a fixed order: text and file accepted, text and file delivered, text dropped,
    // refused by the engine. The number lists in the checks below follow this order.
    const auto counts = [&] {
        return std::vector<std::uint64_t>{
            m.sendsAccepted(SendKind::Text),  m.sendsAccepted(SendKind::File),
            m.sendsDelivered(SendKind::Text), m.sendsDelivered(SendKind::File),
            m.sendsDropped(SendKind::Text),   m.sendsRefused(SendRefusal::Engine)};
    };
    // Growth of each counter since the snapshot, position by position.
    const auto grown = [&](const std::vector<std::uint64_t> &before) {
        std::vector<std::uint64_t> now = counts();
        for (std::size_t i = 0; i < now.size(); ++i)
            now[i] -= before[i];
        return now;
    };
    const auto before = counts();
    engine->Send(kLocal, "um");
    engine->SendBase64("data:image/png;base64,AAAA", kLocal, "a.png", "legenda");
    engine->Send(kLocal, " \t ");                     // nothing to send
    engine->SendFile(kLocal, "/nao/existe.pdf", "m"); // no such file
    EXPECT_THROW(engine->Send("", "x"), EngineError); // no number at all
    // One text and one file were accepted. The three refusals are the blank message, the missing
    // file and the empty number. Delivered is still 0, because no event has been processed since
    // the calls.
    EXPECT_EQ(grown(before), (std::vector<std::uint64_t>{1, 1, 0, 0, 0, 3}));
    EXPECT_EQ(scriptsAfter(4).size(), 4); // each send marks the chat read, then sends
    // After the scripts ran, the two accepted sends also count as delivered, while accepted itself
    // stays at 1 and 1: a send adds to both counters and is not moved from one to the other.
    EXPECT_EQ(grown(before), (std::vector<std::uint64_t>{1, 1, 1, 1, 0, 3}));
}

// A delayed operation draws its delay from AutoDelay and waits in the scheduler; the others run
// as soon as the UI thread gets to them.
TEST_F(EngineTest, DelayedAndUndelayedOperations)
{
    startConsole();
    // An unusual value, so its arrival in the delay source proves that the setting is passed on
    // and not some default.
    engine->Config().AutoDelay = 777;
    QList<int> drawnFrom;
    engine->setDelaySource([&](int autoDelay) {
        drawnFrom << autoDelay;
        return 3600 * 1000; // longer than the test
    });
    std::size_t waiting = 0;
    for (const Operation &op : operations()) {
        // Direct operations neither draw a delay nor enter the queue, so they have nothing to show
        // here.
        if (op.kind == Kind::Direct)
            continue;
        drawnFrom.clear();
        op.call(*engine);
        pump(30);
        if (op.kind == Kind::Delayed) {
            // These never come due within the test, so the queue keeps growing by one for each
            // delayed operation.
            ++waiting;
            EXPECT_EQ(drawnFrom, QList<int>{777}) << op.name;
            EXPECT_TRUE(page->scripts.isEmpty()) << op.name;
        } else {
            // No delay may be drawn for the others, and their scripts must arrive although many
            // delayed operations are waiting ahead of them.
            EXPECT_TRUE(drawnFrom.isEmpty()) << op.name;
            EXPECT_EQ(sorted(scriptsAfter(op.scripts.size())), sorted(op.scripts)) << op.name;
        }
        // Undelayed operations have left the queue by now, so the number waiting equals the
        // delayed ones called so far.
        EXPECT_EQ(engine->pendingOperations(), waiting) << op.name;
    }
}

// ---- per-chat order ------------------------------------------------------------------------

namespace {
// The chat identifier and text of every sendMessageToID the page got, in page order.
std::vector<std::pair<QString, QString>> textSends(const QStringList &scripts)
{
    static const QRegularExpression send(
        QStringLiteral(R"re(^window\.WAPI\.sendMessageToID\("([^"]*)","([^"]*)"\)$)re"));
    std::vector<std::pair<QString, QString>> out;
    for (const QString &script : scripts)
        if (const auto m = send.match(script); m.hasMatch())
            out.emplace_back(m.captured(1), m.captured(2));
    return out;
}

// Local numbers of chats 0 to 9, each completed to a chat identifier of its own.
QString chatNumber(int chat)
{
    return QStringLiteral("1198765430%1").arg(chat);
}
} // namespace

// 1,000 sends to 10 chats, taken in turn, each with its own random delay: every chat's sends
// reach the page in the order taken, and the chats run side by side (no chat's last send comes
// before another chat's first).
TEST_F(EngineTest, SendsToOneChatReachThePageInTheOrderTaken)
{
    startConsole();
    std::minstd_rand random(20240601); // fixed: the same delays every run
    engine->setDelaySource([&](int) { return int(random() % 20); });
    constexpr int kChats = 10, kEach = 100;
    for (int i = 0; i < kChats * kEach; ++i)
        engine->Send(chatNumber(i % kChats),
                     QStringLiteral("c%1-%2").arg(i % kChats).arg(i / kChats));
    ASSERT_TRUE(waitUntil([&] { return textSends(page->scripts).size() >= kChats * kEach; }));
    const auto sends = textSends(page->scripts);
    ASSERT_EQ(sends.size(), std::size_t(kChats * kEach));

    std::map<int, QString> idOf;
    std::map<int, QList<int>> seqOf;
    std::map<int, std::pair<std::size_t, std::size_t>> span; // first and last page position
    for (std::size_t at = 0; at < sends.size(); ++at) {
        const QStringList parts = sends[at].second.mid(1).split('-');
        const int chat = parts.value(0).toInt(), seq = parts.value(1).toInt();
        EXPECT_EQ(idOf.try_emplace(chat, sends[at].first).first->second, sends[at].first);
        seqOf[chat] << seq;
        span.try_emplace(chat, at, at).first->second.second = at;
    }
    QList<int> taken;
    for (int seq = 0; seq < kEach; ++seq)
        taken << seq;
    ASSERT_EQ(seqOf.size(), std::size_t(kChats));
    for (const auto &[chat, seqs] : seqOf)
        EXPECT_EQ(seqs, taken) << "chat " << chat;
    std::set<QString> ids;
    std::size_t latestFirst = 0, earliestLast = sends.size();
    for (const auto &[chat, firstLast] : span) {
        ids.insert(idOf[chat]);
        latestFirst = std::max(latestFirst, firstLast.first);
        earliestLast = std::min(earliestLast, firstLast.second);
    }
    EXPECT_EQ(ids.size(), std::size_t(kChats)) << "ten chats, ten identifiers";
    EXPECT_LT(latestFirst, earliestLast) << "the chats were interleaved";
    EXPECT_EQ(engine->pendingOperations(), 0u);
}

// The random delay still separates two sends of one chat: the second runs its own delay after
// the first ran (not after it was taken), and the delay is drawn from AutoDelay per send.
TEST_F(EngineTest, TheDrawnDelaySeparatesTwoSendsOfOneChat)
{
    startConsole();
    engine->Config().AutoDelay = 400;
    QList<int> drawnFrom;
    engine->setDelaySource([&](int autoDelay) {
        drawnFrom << autoDelay;
        return 300;
    });
    page->scripts.clear();
    page->times.clear();
    engine->Send(kLocal, "um");
    engine->Send(kLocal, "dois");
    EXPECT_EQ(drawnFrom, QList<int>({400, 400}));
    ASSERT_TRUE(waitUntil([&] { return textSends(page->scripts).size() == 2; }));
    std::vector<std::chrono::steady_clock::time_point> at;
    for (qsizetype i = 0; i < page->scripts.size(); ++i)
        if (page->scripts[i].startsWith("window.WAPI.sendMessageToID"))
            at.push_back(page->times[std::size_t(i)]);
    ASSERT_EQ(at.size(), 2u);
    EXPECT_GE(at[1] - at[0], std::chrono::milliseconds(300));
    const auto sends = textSends(page->scripts);
    EXPECT_EQ(sends[0].second, "um");
    EXPECT_EQ(sends[1].second, "dois");
}

// A chat whose send waits a long delay holds back only its own later sends: the other chats'
// sends all reach the page meanwhile, and the held ones are still pending, in order.
TEST_F(EngineTest, ASlowChatNeverHoldsBackAnother)
{
    startConsole();
    int drawn = 0;
    engine->setDelaySource([&](int) { return drawn++ == 0 ? 3600 * 1000 : 0; });
    for (int round = 0; round < 5; ++round)
        for (int chat = 0; chat < 3; ++chat)
            engine->Send(chatNumber(chat), QStringLiteral("c%1-%2").arg(chat).arg(round));
    ASSERT_TRUE(waitUntil([&] { return textSends(page->scripts).size() >= 10; }));
    pump(50); // and nothing of the slow chat
    QStringList texts;
    for (const auto &send : textSends(page->scripts))
        texts << send.second;
    EXPECT_EQ(texts, QStringList({"c1-0", "c2-0", "c1-1", "c2-1", "c1-2", "c2-2", "c1-3", "c2-3",
                                  "c1-4", "c2-4"}));
    EXPECT_EQ(engine->pendingOperations(), 5u) << "the slow chat's five, behind its first";
}

TEST_F(EngineTest, DelayIsDrawnBelowAutoDelay)
{
    // The result is at least 0 and below the given value, so 1 can give nothing but 0. Zero and
    // negative settings also mean no delay and must not reach a random range that would be empty.
    EXPECT_EQ(RAdivov::drawDelay(0), 0);
    EXPECT_EQ(RAdivov::drawDelay(-10), 0);
    EXPECT_EQ(RAdivov::drawDelay(1), 0);
    // Both start outside the possible range of 0 to 999, so the first draw replaces them.
    int low = 1000, high = -1;
    for (int i = 0; i < 5000; ++i) {
        const int d = RAdivov::drawDelay(1000);
        ASSERT_GE(d, 0);
        ASSERT_LT(d, 1000);
        low = std::min(low, d);
        high = std::max(high, d);
    }
    // For an even spread, the chance that 5000 draws all miss the lowest 50 of 1000 values is 0.95
    // to the power 5000, practically zero. A failure here therefore points to the range and not to
    // bad luck.
    EXPECT_LT(low, 50) << "the whole range is used";
    EXPECT_GT(high, 950);
}

// A console that exists but is not connected: the direct operations pass its failure to the
// caller, the queued ones drop it silently.
TEST_F(EngineTest, ConsoleFailuresReachOnlyDirectCallers)
{
    startConsole();
    page->reportClose = false; // the console stays, not connected
    FrmConsole->DisConnect();
    for (const Operation &op : operations()) {
        bool failed = false;
        try {
            op.call(*engine);
        } catch (const EngineError &e) {
            failed = true;
            EXPECT_EQ(e.text(), "Você não está conectado ao Servidor de serviço") << op.name;
        }
        // Read in both directions: a direct operation must throw, and a queued one must not, since
        // its caller may long have moved on when it comes to run.
        EXPECT_EQ(failed, op.kind == Kind::Direct) << op.name;
    }
    EXPECT_TRUE(waitUntil([&] { return engine->pendingOperations() == 0; }));
    // The queued ones were accepted: their drop is reported, once for all of them.
    const auto all = operations();
    const auto queued = std::count_if(all.begin(), all.end(),
                                      [](const Operation &op) { return op.kind != Kind::Direct; });
    // The report is not raised by the failing operations one by one but follows later, with their
    // number in it. The extra 400 ms give a second report time to appear and fail the comparison.
    ASSERT_TRUE(waitUntil([&] { return !reports.isEmpty(); }, 10000));
    pump(400);
    EXPECT_EQ(reports, QStringList{"Você não está conectado ao Servidor de serviço | " +
                                   RAdivov::kDroppedOperations.arg(queued)});
    // Dropping operations is no reason to end the console; that takes a disconnect or a failed
    // browser.
    EXPECT_TRUE(FrmConsole);
}

TEST_F(EngineTest, NothingWithoutAConsole)
{
    // Without a console even the direct operations return quietly. This differs from a console
    // that exists but is not connected, where they throw.
    for (const Operation &op : operations())
        EXPECT_NO_THROW(op.call(*engine)) << op.name;
    engine->Logtout();
    pump(20);
    EXPECT_EQ(engine->pendingOperations(), 0u);
    EXPECT_TRUE(reports.isEmpty());
    EXPECT_EQ(page->created, 0);
}

TEST_F(EngineTest, Rejections)
{
    startConsole();
    const QString missing = Environment::get().folder().file("nao-existe.pdf");
    Environment::get().folder().write("vazio.txt", QByteArray());
    const QString empty = Environment::get().folder().file("vazio.txt");
    Environment::get().folder().write("pasta/dentro.txt", "x");
    const QString folder = Environment::get().folder().file("pasta");
    const QString invalid = text(TXT_INVALID_NUMBER);
    const QString nothing = text(TXT_NOTHING_TO_SEND);
    const QString thirteen = "5511987654321"; // complete, but without a suffix
    // Chat ids that could change a page script (the REST events refuse them first).
    const QString injected = R"(5511912345678"]);WAPI.sendSeen("PWNED12@c.us");//@c.us)";
    const QString blankInside = "5511 987654321@c.us";
    struct Case
    {
        const char *name;
        std::function<void(RAdivov &)> call;
        QString report; // empty: "Número inválido" raised to the caller
    };
    const Case cases[] = {
        {"blank message", [](RAdivov &e) { e.Send(kLocal, " \t\r\n "); }, nothing + " | " + kId},
        {"no suffix", [&](RAdivov &e) { e.Send(thirteen, "x"); }, invalid + " | " + thirteen},
        {"nine digits", [](RAdivov &e) { e.Send("119876543", "x"); }, {}},
        {"empty number", [](RAdivov &e) { e.Send("", "x"); }, {}},
        {"missing file", [&](RAdivov &e) { e.SendFile(kLocal, missing, "m"); },
         "SendFile: O caminho " + missing + " é inválido | " + kId},
        {"folder", [&](RAdivov &e) { e.SendFile(kLocal, folder, "m"); },
         "SendFile: O caminho " + folder + " é inválido | " + kId},
        {"device", [&](RAdivov &e) { e.SendFile(kLocal, "/dev/null", "m"); },
         "SendFile: O caminho /dev/null é inválido | " + kId},
        {"empty file", [&](RAdivov &e) { e.SendFile(kLocal, empty, "m"); },
         "SendFile: Erro no arquivo repassado (" + kId + ") | " + kId},
        {"file to no suffix", [&](RAdivov &e) { e.SendFile(thirteen, empty, "m"); },
         "SendFile: " + invalid + " | " + thirteen},
        {"blank base64", [](RAdivov &e) { e.SendBase64("  ", kLocal, "a.png", "m"); },
         nothing + " | " + kId},
        {"blank link message", [](RAdivov &e) { e.SendLinkPreview(kLocal, "l", " "); },
         nothing + " | " + kId},
        {"blank link", [](RAdivov &e) { e.SendLinkPreview(kLocal, "\t", "m"); }, nothing + " | \t"},
        {"no latitude", [](RAdivov &e) { e.SendLocation(kLocal, "", "-46.6", "n", "a"); },
         nothing + " | -46.6"},
        {"blank contact", [](RAdivov &e) { e.SendContact(kLocal, " ", "Ana"); }, nothing + " |  "},
        {"blank title", [](RAdivov &e) { e.SendButtons(kLocal, "", "[]", "f"); },
         nothing + " | " + kId},
        {"blank list title", [](RAdivov &e) { e.SendButtonList(kLocal, "a", "\n", "c", "[]"); },
         nothing + " | " + kId},
        {"blank poll", [](RAdivov &e) { e.sendPool(kGroup, "  ", "[]"); }, nothing + " |   "},
        {"both invalid", [&](RAdivov &e) { e.createGroup("", thirteen); },
         invalid + " | " + thirteen},
        {"empty participant", [](RAdivov &e) { e.GroupAddParticipant(kGroup, ""); }, {}},
        {"blank group", [](RAdivov &e) { e.GroupLeave("   "); }, nothing + " |    "},
        {"blank invite group", [](RAdivov &e) { e.GetGroupInviteLink(" "); }, nothing + " |  "},
        {"clean no suffix", [&](RAdivov &e) { e.CleanALLChat(thirteen); },
         invalid + " | " + thirteen},
        {"status no suffix", [&](RAdivov &e) { e.GetStatusContact(thirteen); },
         invalid + " | " + thirteen},
        {"unread no suffix", [&](RAdivov &e) { e.markUnRead(thirteen); },
         invalid + " | " + thirteen},
        {"check no suffix", [&](RAdivov &e) { e.CheckIsValidNumber(thirteen); },
         invalid + " | " + thirteen},
        {"script in the id", [&](RAdivov &e) { e.Send(injected, "x"); },
         invalid + " | " + injected},
        {"file to a script in the id", [&](RAdivov &e) { e.SendFile(injected, empty, "m"); },
         "SendFile: " + invalid + " | " + injected},
        {"base64 to a script in the id",
         [&](RAdivov &e) { e.SendBase64("QUJD", injected, "a", ""); }, invalid + " | " + injected},
        {"blank inside the id", [&](RAdivov &e) { e.Send(blankInside, "x"); },
         invalid + " | " + blankInside},
    };
    for (const Case &c : cases) {
        reports.clear();
        if (c.report.isEmpty()) {
            try {
                c.call(*engine);
                ADD_FAILURE() << c.name << ": accepted";
            } catch (const EngineError &e) {
                EXPECT_EQ(e.text(), invalid) << c.name;
            }
            EXPECT_TRUE(reports.isEmpty()) << c.name;
        } else {
            EXPECT_NO_THROW(c.call(*engine)) << c.name;
            EXPECT_EQ(reports, QStringList{c.report}) << c.name;
        }
        pump(10);
        EXPECT_TRUE(page->scripts.isEmpty())
            << c.name << ": " << page->scripts.join("\n").toStdString();
        EXPECT_EQ(engine->pendingOperations(), 0u) << c.name;
        page->scripts.clear();
    }
}

// Any text goes in without a crash; only numbers are refused, and only as the rules say.
TEST_F(EngineTest, AnyTextIsAccepted)
{
    startConsole();
    const QStringList texts = {"",
                               "   ",
                               QString(QChar(0)) + "\x01\x1f\x7f",
                               "\"'`",
                               "\\",
                               "a\\",
                               "\");window.WAPI.logout();(\"",
                               "</script><script>alert(1)</script>",
                               "<#MSG_PHONE#><#msg_corpo#>",
                               QString(1 << 20, QChar('x')),
                               QString::fromUtf8("😀 ção \u2028\u2029")};
    int accepted = 0;
    for (const QString &t : texts) {
        // The arguments are deliberately filled with the same text, so it passes through numbers,
        // captions, JSON parts and paths alike. The lambdas refer to t and are used up before the
        // loop moves on.
        const std::function<void()> calls[] = {
            [&] { engine->Send(t, t, t); },
            [&] { engine->SendBase64(t, kLocal, t, t); },
            [&] { engine->SendLinkPreview(kLocal, t, t); },
            [&] { engine->SendLocation(kLocal, t, t, t, t); },
            [&] { engine->SendContact(kLocal, t, t); },
            [&] { engine->SendButtons(kLocal, t, t, t, t); },
            [&] { engine->SendButtonList(kLocal, t, t, t, t, t); },
            [&] { engine->sendPool(kGroup, t, t); },
            [&] { engine->SendFile(kLocal, t, t); },
            [&] { engine->createGroup(t, kLocal); },
            [&] { engine->GroupLeave(t); },
            [&] { engine->GroupJoinViaLink(t); },
            [&] { engine->listGroupContacts(t); },
            [&] { engine->GetGroupInviteLink(t); },
            [&] { engine->SetProfileName(t); },
            [&] { engine->SetStatus(t); },
            [&] { engine->getProfilePicThumb(t); },
            [&] { engine->ReadMessages(t); },
            [&] { engine->deleteConversation(t); },
            [&] { engine->Send(kLocal, t); },
        };
        for (const auto &call : calls) {
            // Only EngineError is caught, and its text must be the invalid number message. Any
            // other exception escapes and fails the test.
            try {
                call();
                ++accepted;
            } catch (const EngineError &e) {
                EXPECT_EQ(e.text(), text(TXT_INVALID_NUMBER)); // only the Send to t itself
            }
        }
        pump(20);
    }
    // The queue has to run empty, since an accepted text could still cause trouble when its script
    // is built or run after the call.
    ASSERT_TRUE(waitUntil([&] { return engine->pendingOperations() == 0; }, 30000));
    EXPECT_GT(accepted, 0);
}

// ---- threads -------------------------------------------------------------------------------

TEST_F(EngineTest, QueuedOperationsFromAnotherThread)
{
    startConsole();
    // Atomic because the caller thread sets it while this thread polls it. The plain string raised
    // needs no such care: it is read after the join.
    std::atomic<bool> done{false};
    QString raised;
    std::thread caller([&] {
        engine->Send(kLocal, "de outra thread");
        engine->Send(kLocal, " "); // reported on the UI thread
        try {
            // An invalid number has to be thrown in the thread that made the call, where it can be
            // caught, while the blank message above is reported on the UI thread.
            engine->Send("1", "x");
        } catch (const EngineError &e) {
            raised = e.text();
        }
        engine->GetMe(); // direct: handed over to the UI thread
        done = true;
    });
    // Waits by processing events. Joining at once would stop the UI thread's event loop while work
    // handed over by the caller still needs it.
    ASSERT_TRUE(waitUntil([&] { return done.load(); }));
    caller.join();
    EXPECT_EQ(raised, text(TXT_INVALID_NUMBER));
    // Three scripts: the send marks the chat as read and then sends, and GetMe adds one. Their
    // order is not checked, since the direct call may overtake the queued one.
    const QStringList scripts = scriptsAfter(3);
    EXPECT_TRUE(scripts.contains("window.WAPI.getMe();"));
    EXPECT_TRUE(
        scripts.contains("window.WAPI.sendMessageToID(\"" + kId + "\",\"de outra thread\")"));
    EXPECT_EQ(reports, QStringList{text(TXT_NOTHING_TO_SEND) + " | " + kId});
}

// ---- shutdown ------------------------------------------------------------------------------

TEST_F(EngineTest, ShutDownAsksFirst)
{
    startConsole();
    ScriptedPrompt prompt;
    // The answer is no, so the question must be asked before anything is closed, and the login
    // attempt goes on unchanged.
    prompt.answer(false);
    engine->ShutDown(true);
    EXPECT_EQ(prompt.questions(), QStringList{"Deseja Finalizar a aplicação?"});
    EXPECT_TRUE(FrmConsole);
    EXPECT_EQ(engine->Status(), Server_Connecting);
}

TEST_F(EngineTest, ShutDownEndsTheEngine)
{
    startConsole();
    // Removes the pause of the shutdown, which would just make the test slower.
    engine->setShutDownPauseMs(0);
    engine->ShutDown(false);
    EXPECT_EQ(engine->Status(), Inject_Destroy);
    EXPECT_FALSE(FrmConsole);
    // Separates a shutdown from a Disconnect: both end at Inject_Destroy, but after a Disconnect a
    // new login may start, and after this it may not.
    EXPECT_TRUE(engine->applicationTerminating());
    engine->FormQrCodeStart(false); // nothing starts any more
    EXPECT_FALSE(FrmConsole);
    EXPECT_EQ(page->created, 1);
}

// ---- browser failure -----------------------------------------------------------------------

// Sends accepted before the browser failed never reach a page: they are reported, once, with
// how many there were.
TEST_F(EngineTest, QueuedOperationsOfAFailedBrowserAreReportedOnce)
{
    // An ASSERT inside a helper leaves just the helper. This wrapper makes the test stop too,
    // instead of going on with an engine that is not logged in.
    ASSERT_NO_FATAL_FAILURE(loggedIn());
    engine->Config().AutoDelay = 300;
    // Fixed at 300 ms instead of drawn, so that all three operations are still waiting when the
    // browser fails.
    engine->setDelaySource([](int) { return 300; });
    // Taken before the sends, because the counter is shared by the whole test program.
    const std::uint64_t dropped = ServiceMetrics::instance().sendsDropped(SendKind::Text);
    engine->Send(kLocal, "um");
    engine->Send(kLocal, "dois");
    engine->createGroup("Grupo", kLocal);
    page->browser->fail("the page's renderer crashed");
    ASSERT_TRUE(waitUntil([&] { return engine->Status() == Inject_Destroy; }, 30000));
    EXPECT_FALSE(FrmConsole);
    ASSERT_TRUE(waitUntil([&] { return reports.size() >= 2; }, 10000));
    pump(800); // and nothing more
    // First the console reports the failure with its reason, then the engine reports the 3 lost
    // operations in a single entry: two texts and one group.
    EXPECT_EQ(reports, QStringList({"Erro ao conectar com componente | the page's renderer crashed",
                                    "Você não está conectado ao Servidor de serviço | " +
                                        RAdivov::kDroppedOperations.arg(3)}));
    EXPECT_TRUE(page->scripts.filter("sendMessageToID").isEmpty());
    // Grows by 2 and not by 3: createGroup appears in the report but is not a text send.
    EXPECT_EQ(ServiceMetrics::instance().sendsDropped(SendKind::Text), dropped + 2);
}

// Between the failure and the console's shutdown the status still says logged in: a login
// then is refused with the usual text instead of landing on the dying console.
TEST_F(EngineTest, LoginRightAfterABrowserFailureIsAnswered)
{
    ASSERT_NO_FATAL_FAILURE(loggedIn());
    RecordingPrompt prompt;
    // Marks the browser as failed; the shutdown that follows needs the event loop. Until events
    // are processed the engine is in the in-between state this test is about.
    page->browser->fail("killed");
    EXPECT_EQ(engine->Status(), Inject_Initialized) << "the shutdown has not run yet";
    engine->FormQrCodeStart(false);
    ASSERT_EQ(prompt.messages().size(), 1);
    EXPECT_EQ(prompt.messages()[0].text, text(TXT_PREVIOUS_LOGIN_CLOSING));
    // Waits for the console to be gone as well as for the status, because a login start before
    // that would be refused again.
    ASSERT_TRUE(waitUntil([&] { return engine->Status() == Inject_Destroy && !FrmConsole; }));
    engine->FormQrCodeStart(false); // once it is over, a login starts
    EXPECT_TRUE(FrmConsole);
    EXPECT_EQ(page->created, 2);
    EXPECT_EQ(prompt.messages().size(), 1);
}

// The page died logged in: the logout opens the profile in a new browser, waits for the page
// to be logged in again, runs there and is confirmed; a page that never logs in again makes
// the logout reported as not confirmed.
TEST_F(EngineTest, LogoutAfterABrowserFailureRunsOnANewPageOfTheProfile)
{
    for (const bool pageLogsIn : {true, false}) {
        SCOPED_TRACE(pageLogsIn ? "page logs in" : "page stays logged out");
        // Logs the same engine in again for the second round, so this also covers a login after a
        // logout that had opened a browser of its own.
        ASSERT_NO_FATAL_FAILURE(loggedIn());
        page->browser->fail("killed");
        ASSERT_TRUE(waitUntil([&] { return engine->Status() == Inject_Destroy && !FrmConsole; }));
        // The browser failure has been reported by now. Cleared here, so the final comparison sees
        // just what the logout reports.
        reports.clear();
        const int created = page->created;
        // Upper limit for waiting until the new page is logged in. In the second round that never
        // happens, so this limit is what ends the logout.
        engine->setLogoutRevivalMs(2000);
        // The new page finds the login stored in the profile.
        QTimer loginFromProfile;
        QObject::connect(&loginFromProfile, &QTimer::timeout, [&] {
            // Plays the login of the reopened page. The test for Server_Connecting makes it happen
            // once: Th_Connected changes the status, and later ticks find nothing to do.
            if (pageLogsIn && FrmConsole && FrmConsole->Conectado() &&
                engine->Status() == Server_Connecting) {
                notify(Th_Connected);
                notify(Th_Initialized);
            }
        });
        // Started before the two calls, because the login it plays has to happen while they are
        // still waiting; the results are checked as soon as Disconnect returns.
        loginFromProfile.start(20);
        engine->Logtout();
        engine->Disconnect();
        loginFromProfile.stop();

        EXPECT_EQ(page->created, created + 1) << "one browser on the same profile";
        EXPECT_EQ(engine->Status(), Inject_Destroy);
        EXPECT_FALSE(FrmConsole);
        // Confirmation, script count and report must agree: delivered with one script and no
        // report, or not delivered with no script and one report. The script is never run on a
        // page that is not logged in.
        EXPECT_EQ(engine->LogoutDelivered(), pageLogsIn);
        EXPECT_EQ(page->scripts.count(kLogoutScript), pageLogsIn ? 1 : 0);
        EXPECT_EQ(reports, pageLogsIn ? QStringList()
                                      : QStringList{RAdivov::kLogoutNotConfirmed + " | Logtout"});
        pump(50);
        EXPECT_EQ(page->created, created + 1) << "nothing starts after the logout";
        page->scripts.clear();
    }
}

TEST_F(EngineTest, RecoveryStartsAFailedLoggedInBrowserAgainWithBackOff)
{
    RecoverySetting on(true);
    ASSERT_NO_FATAL_FAILURE(loggedIn());
    page->browser->fail("crash 1");
    // The first browser came from the login, the second from the recovery. Its console must exist
    // before the test can fail it again.
    ASSERT_TRUE(waitUntil([&] { return page->created == 2 && FrmConsole; }, 10000))
        << reports.join("\n").toStdString();
    EXPECT_TRUE(engine->RecoveringBrowser());
    // The new browser fails before it is logged in: the pauses double.
    for (const int pauseMs : {1000, 2000}) {
        const int created = page->created;
        // Started before the failure, so the measured time covers the whole pause. The accepted
        // minimum is nine tenths of it: 900 ms for the first round and 1800 ms for the second.
        QElapsedTimer clock;
        clock.start();
        // The reason names the pause that is to follow, which ties each failure to its line in the
        // reports: "crash after 1000" belongs to attempt 2 in 1000 ms.
        page->browser->fail(QString("crash after %1").arg(pauseMs));
        ASSERT_TRUE(waitUntil([&] { return page->created == created + 1 && FrmConsole; }, 10000));
        // Qt's coarse timers may fire up to 5 % early; the doubling is what is checked.
        EXPECT_GE(clock.elapsed(), pauseMs * 9 / 10);
    }
    notify(Th_Connected);
    notify(Th_Initialized);
    // A complete login ends the recovery. While it is still running, the new browser counts as not
    // yet recovered, so a further failure adds to the attempts instead of starting over.
    EXPECT_FALSE(engine->RecoveringBrowser());
    EXPECT_EQ(reports.filter(RAdivov::kRecoveryText),
              QStringList({RAdivov::kRecoveryText + " | tentativa 1 em 0 ms: crash 1",
                           RAdivov::kRecoveryText + " | tentativa 2 em 1000 ms: crash after 1000",
                           RAdivov::kRecoveryText + " | tentativa 3 em 2000 ms: crash after 2000",
                           RAdivov::kRecoveryText + " | navegador recuperado"}));

    // A disconnect is never undone, not even by a recovery already scheduled.
    page->browser->fail("crash 4");
    // Called before events are processed, so the failure has not yet been dealt with and its
    // recovery must be given up.
    engine->Disconnect();
    const int created = page->created;
    // Longer than the pauses of 0 and 1000 ms seen above for the first two attempts, so a recovery
    // left over would have opened a browser by now.
    pump(1500);
    EXPECT_EQ(page->created, created);
    EXPECT_FALSE(FrmConsole);
}

TEST_F(EngineTest, NoRecoveryWhenOffOrNotLoggedInOrLoggingOut)
{
    struct Case
    {
        const char *name;
        bool enabled;
        bool loggedIn;
        bool logout;
    };
    // In each row one condition for a recovery is broken: the setting is off, the engine was not
    // logged in, or the user has asked to log out.
    for (const Case &c :
         {Case{"off (the default)", false, true, false}, Case{"not logged in", true, false, false},
          Case{"logout queued", true, true, true}}) {
        SCOPED_TRACE(c.name);
        RecoverySetting setting(c.enabled);
        engine->setLogoutRevivalMs(1000); // the recording page never logs in again
        if (c.loggedIn)
            ASSERT_NO_FATAL_FAILURE(loggedIn());
        else
            startConsole();
        if (c.logout)
            engine->Logtout();
        // Read after the login, which itself adds a browser in each round.
        const int created = page->created;
        page->browser->fail("crash");
        ASSERT_TRUE(waitUntil([&] { return engine->Status() == Inject_Destroy && !FrmConsole; }));
        // A first recovery attempt comes after 0 ms, so 300 ms are enough to see one that should
        // not happen.
        pump(300);
        if (c.logout) // the logout itself opens the profile once; nothing else follows
            EXPECT_LE(page->created, created + 1);
        else
            EXPECT_EQ(page->created, created);
        EXPECT_FALSE(engine->RecoveringBrowser());
        EXPECT_TRUE(reports.filter(RAdivov::kRecoveryText).isEmpty());
        // The logout row may still have a console open on the profile. It has to be gone before
        // the next round or the end of the test, so that a leftover browser is not counted as a
        // recovery.
        if (FrmConsole)
            engine->Disconnect();
        ASSERT_TRUE(waitUntil([&] { return !FrmConsole; }));
        reports.clear();
    }
}

// ---- our own page script ---------------------------------------------------------------------

namespace {

QString ownAnswer(const QString &name, const QString &inner)
{
    return QStringLiteral(R"({"name":"%1","result":"%2"})")
        .arg(name, QString(inner).replace(QLatin1Char('"'), QStringLiteral("\\\"")));
}

} // namespace

// A failure inside the page is an error report, never a payload: the contact list is not
// replaced, the pairing request hears why it got no code, and the error log hook sees it.
TEST_F(EngineTest, PageScriptErrorsAreReportsNeverPayloads)
{
    startConsole();
    QStringList faults, codes;
    engine->OnGetAllContactList = [&](TRetornoAllContacts *) { events << "OnGetAllContactList"; };
    engine->OnPageScriptFault = [&](QObject *sender, const QString &error, const QString &detail) {
        EXPECT_EQ(sender, engine.get());
        faults << error + " | " + detail;
    };
    engine->OnGetPairingCode = [&](const QString &code, const QString &error) {
        codes << code + "/" + error;
    };
    struct Case
    {
        QString line;
        QString report; // "" for none
        QString code;   // what OnGetPairingCode heard, "" for nothing
    };
    const Case cases[] = {
        {ownAnswer(
             "PageScriptError",
             R"({"result":{"function":"getAllContacts","reason":"binding Contact missing"}})"),
         "Falha no script da página em getAllContacts: binding Contact missing | getAllContacts",
         ""},
        {ownAnswer("PageScriptError", R"({"result":{"function":"requestPairingCode",)"
                                      R"("reason":"an account is logged in already"}})"),
         "Falha no script da página em requestPairingCode: an account is logged in already | "
         "requestPairingCode",
         "/an account is logged in already"},
        {ownAnswer("GetPairingCode", R"({"result":"ABCD1234"})"), "", "ABCD1234/"},
        // Names that only contain ours are as unknown as before.
        {ownAnswer("ScriptError", R"({"result":{"function":"x","reason":"y"}})"), "", ""},
        {ownAnswer("PairingCode", R"({"result":"ABCD1234"})"), "", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.line.toStdString());
        events.clear();
        reports.clear();
        faults.clear();
        codes.clear();
        FrmConsole->OnConsoleMessage(c.line);
        EXPECT_EQ(reports, c.report.isEmpty() ? QStringList() : QStringList{c.report});
        EXPECT_EQ(faults, reports);
        EXPECT_EQ(codes, c.code.isEmpty() ? QStringList() : QStringList{c.code});
        EXPECT_FALSE(events.contains("OnGetAllContactList"));
    }
    EXPECT_EQ(engine->Status(), Server_Connecting) << "no answer of ours moves the status";
}

// Every self-check is kept for /health; missing bindings are reported once per page load.
TEST_F(EngineTest, SelfCheckIsKeptAndMissingBindingsReportedOncePerPageLoad)
{
    EXPECT_FALSE(engine->pageScriptReport()) << "nothing before the first injection";
    startConsole();
    const QString missing = ownAnswer(
        "SelfCheck",
        R"({"result":{"version":"2.3000.1","found":["Chat"],"missing":["Call","PairingCode"]}})");
    const QString complete = ownAnswer(
        "SelfCheck", R"({"result":{"version":"2.3000.2","found":["Chat"],"missing":[]}})");
    const QString expected =
        RAdivov::kMissingBindingsText.arg("Call, PairingCode") + " | selfCheck";

    FrmConsole->OnConsoleMessage(missing);
    FrmConsole->OnConsoleMessage(missing); // window.WAPI.selfCheck() again: no second report
    ASSERT_TRUE(engine->pageScriptReport());
    EXPECT_EQ(engine->pageScriptReport()->version, "2.3000.1");
    EXPECT_EQ(engine->pageScriptReport()->missing, QStringList({"Call", "PairingCode"}));
    EXPECT_EQ(reports, QStringList{expected});

    FrmConsole->OnConsoleMessage(complete);
    EXPECT_EQ(engine->pageScriptReport()->version, "2.3000.2");
    EXPECT_TRUE(engine->pageScriptReport()->missing.isEmpty());

    engine->FormQrCodeReloader(); // a new page load names them again
    FrmConsole->OnConsoleMessage(missing);
    EXPECT_EQ(reports, QStringList({expected, expected}));
}

// The page is still on its login screen: the page script goes in first, then the request.
TEST_F(EngineTest, PairingCodeRequestInjectsThePageScriptThenAsks)
{
    EXPECT_FALSE(engine->RequestPairingCode("5511987654321")) << "no console to ask";
    startConsole();
    EXPECT_TRUE(engine->RequestPairingCode("5511987654321"));
    const QStringList scripts = scriptsAfter(2);
    ASSERT_GE(scripts.size(), 2);
    EXPECT_TRUE(scripts.at(scripts.size() - 2).contains("window.WAPI"))
        << scripts.at(scripts.size() - 2).left(200).toStdString();
    EXPECT_EQ(scripts.last(), R"(window.WAPI.requestPairingCode("5511987654321");)");
}
