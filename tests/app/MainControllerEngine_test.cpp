// The main controller's link to the engine: its settings, the handlers of the engine's events,
// the state the request threads read, the hand-over of the login operations to the UI thread,
// the signals raised again for other consumers and the engine's part of the exit path. The
// engine drives a browser that records the scripts it is given.

#include "app/LoginMarker.h"
#include "app/MainController.h"

#include "browser/console/TFrmConsole.h"
#include "browser/console/TFrmQRCode.h"
#include "engine/EngineTestSupport.h"
#include "model/TChatList.h"
#include "model/TContactClass.h"
#include "model/TResultQRCodeClass.h"
#include "model/TRetornoAllContacts.h"
#include "model/TReturnIncomingCall.h"
#include "support/QStringPrinter.h"
#include "support/TcpTestHost.h"
#include "util/TEngineTexts.h"
#include "util/UiThread.h"

#include <QThread>
#include <atomic>
#include <gtest/gtest.h>
#include <thread>

using namespace engine_test;

namespace {

const QString kQrA = QStringLiteral("data:image/png;base64,QUFB");
const QString kQrB = QStringLiteral("data:image/png;base64,QkJC");

class EngineLinkTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_runtime) << GlobalCEFApp->startError().toStdString();
        m_controller = std::make_unique<MainController>(std::make_unique<TcpTestHost>());
        engine().setBrowserFactory(recordingFactory(page));
        engine().Config().AutoDelay = 0;
    }
    void TearDown() override
    {
        m_controller.reset();
        // A login the test reached would be resumed by the next test's start in this process.
        LoginMarker::ofProfile().clear();
    }

    RAdivov &engine() { return m_controller->Inject1(); }
    MainController &controller() { return *m_controller; }

    void notify(TTypeHeader h, const QString &value = {}, TResponseObject *payload = nullptr)
    {
        engine().Int_OnNotificationCenter(h, value, payload);
    }
    void qrCode(const QString &code)
    {
        TResultQRCodeClass qr;
        qr.AQrCode = code;
        engine().RaiseGetQrCode(&qr);
    }
    // The login as the REST events start it, with the recording browser.
    void login()
    {
        controller().AutenticarWhatsapp();
        ASSERT_TRUE(FrmConsole);
        ASSERT_TRUE(FrmConsole->Conectado());
    }

    // Started once per process, before the test's own application folder exists.
    const bool m_runtime = Environment::get().started();
    TestFolder m_folder;
    std::shared_ptr<RecordingBrowser::State> page = std::make_shared<RecordingBrowser::State>();
    std::unique_ptr<MainController> m_controller;
};

std::unique_ptr<TContactClass> contact(const QString &id, const QString &name,
                                       const QString &pushname = {})
{
    auto c = std::make_unique<TContactClass>();
    c->id = id;
    c->name = name;
    c->pushname = pushname;
    return c;
}

} // namespace

TEST_F(EngineLinkTest, EngineIsCreatedWithItsSettingsAndNoBrowser)
{
    EXPECT_EQ(engine().InjectJS().AutoUpdateTimeOut, 10);
    EXPECT_EQ(engine().Config().AutoDelay, 0); // set by SetUp; the controller's value below
    EXPECT_EQ(engine().AjustNumber().LengthPhone, 8);
    EXPECT_EQ(engine().AjustNumber().DDIDefault, 55);
    EXPECT_EQ(engine().FormQrCodeType(), Ft_Http);
    {
        MainController second(std::make_unique<TcpTestHost>());
        EXPECT_EQ(second.Inject1().Config().AutoDelay, 1000);
        EXPECT_EQ(MainController::instance(), &second);
    }
    m_folder.write("Config.ini", "[Configuracao Server]\nServer Port=0\n"); // any free port
    controller().FormCreate();
    EXPECT_EQ(controller().statusWhatsapp(), "Whatsapp OFF");
    EXPECT_EQ(controller().statusWhatsappColour(), StatusColour::WindowText);
    EXPECT_EQ(engine().Status(), Server_Disconnected);
    EXPECT_FALSE(FrmConsole) << "no browser starts before a login is asked for";
    EXPECT_EQ(page->created, 0);
    EXPECT_TRUE(controller().qrcodeAut().isEmpty());
    EXPECT_TRUE(controller().ListContatos().isEmpty());
    EXPECT_TRUE(controller().MeuNumero().isEmpty());
}

TEST_F(EngineLinkTest, ContactListKeepsNamedPersonsOfTheCountryOnly)
{
    struct Case
    {
        const char *id;
        const char *name;
        const char *line; // nullptr: left out
    };
    const Case cases[] = {
        {"5511987654321@c.us", "Maria", "11987654321|Maria"},
        {"5411987654321@c.us", "Juan", nullptr},             // another country
        {"5511987654322@c.us", "", nullptr},                 // no name (a push name does not count)
        {"551199@broadcast", "Lista", nullptr},              // broadcast list
        {"5511912345678-1600000000@g.us", "Grupo", nullptr}, // group
        {"120363000000000001@g.us", "Equipe", nullptr},
        {"0055119@c.us", "Zero", nullptr},        // "55" not in front
        {"5511987654323@C.US", "Caixa", nullptr}, // the suffix is case-sensitive
        {"5521922220003@c.us", "Ana|Paula", "21922220003|Ana|Paula"},
        {"5531933330004@c.us", " ", "31933330004| "}, // a blank is a name
        {"5511@c.us@c.us", "Duas", "11|Duas"},        // every suffix goes
        {"55@c.us", "Só país", "|Só país"},
        {"", "Sem id", nullptr},
    };
    TRetornoAllContacts contacts;
    QStringList expected;
    for (const Case &c : cases) {
        contacts.result.push_back(
            contact(c.id, QString::fromUtf8(c.name), QStringLiteral("apelido")));
        if (c.line)
            expected << QString::fromUtf8(c.line);
    }
    contacts.result.push_back(nullptr); // a slot the list left empty
    engine().RaiseGetAllContactList(&contacts);
    EXPECT_EQ(controller().ListContatos(), expected);

    // The next answer replaces the whole list; an answer without payload changes nothing.
    TRetornoAllContacts next;
    next.result.push_back(contact("5511900000001@c.us", "Novo"));
    engine().RaiseGetAllContactList(&next);
    EXPECT_EQ(controller().ListContatos(), QStringList{"11900000001|Novo"});
    engine().RaiseGetAllContactList(nullptr);
    EXPECT_EQ(controller().ListContatos(), QStringList{"11900000001|Novo"});
    TRetornoAllContacts empty;
    engine().RaiseGetAllContactList(&empty);
    EXPECT_TRUE(controller().ListContatos().isEmpty());
}

TEST_F(EngineLinkTest, NewQrCodeReplacesTheLastAndOneAfterTheLoginIsIgnored)
{
    QStringList emitted;
    QObject::connect(&controller(), &MainController::qrCodeReceived,
                     [&](const QString &code) { emitted << code; });
    qrCode(kQrA);
    EXPECT_EQ(controller().qrcodeAut(), QStringList{kQrA});
    qrCode(kQrB);
    EXPECT_EQ(controller().qrcodeAut(), QStringList{kQrB});
    // The list is the text's lines; an empty code (ClearQrCode) empties it.
    qrCode("linha 1\r\nlinha 2\n");
    EXPECT_EQ(controller().qrcodeAut(), QStringList({"linha 1", "linha 2"}));
    engine().ClearQrCode();
    EXPECT_TRUE(controller().qrcodeAut().isEmpty());
    qrCode(kQrA);

    // Logged in: a code the page still delivers is not taken.
    notify(Th_Initialized);
    ASSERT_TRUE(engine().Auth(false));
    qrCode(kQrB);
    engine().ClearQrCode();
    EXPECT_EQ(controller().qrcodeAut(), QStringList{kQrA});
    EXPECT_EQ(emitted, QStringList({kQrA, kQrB, "linha 1\r\nlinha 2\n", "", kQrA}));
}

TEST_F(EngineLinkTest, QrCodeIsIgnoredOnceTheProgramEnds)
{
    qrCode(kQrA);
    controller().FinalizarAplicacao();
    qrCode(kQrB);
    EXPECT_EQ(controller().qrcodeAut(), QStringList{kQrA});
}

TEST_F(EngineLinkTest, LoginStartsWithoutAWindowAndNotWhenLoggedIn)
{
    // Logged in: nothing happens, not even the change of presentation.
    notify(Th_Initialized);
    controller().AutenticarWhatsapp();
    EXPECT_EQ(page->created, 0);
    EXPECT_FALSE(FrmConsole);
    EXPECT_EQ(engine().FormQrCodeType(), Ft_Http);
    EXPECT_EQ(engine().Status(), Inject_Initialized);

    // Any other state: the browser starts and the code is captured for the handler only.
    notify(Th_Destroy);
    login();
    EXPECT_EQ(page->created, 1);
    EXPECT_EQ(engine().FormQrCodeType(), Ft_None);
    EXPECT_EQ(FrmConsole->FormType(), Ft_None);
    EXPECT_FALSE(FrmConsole->Visible());
    EXPECT_FALSE(FrmConsole->FormQrCode()->Visible());
    EXPECT_TRUE(waitUntil([&] { return !page->scripts.isEmpty(); }, 10000))
        << "the QR capture never ran";
}

TEST_F(EngineLinkTest, ConnectedClearsTheQrCodeSetsTheLabelAndAsksForTheAccount)
{
    int connected = 0, labelChanges = 0;
    QObject::connect(&controller(), &MainController::engineConnected, [&] { ++connected; });
    QObject::connect(&controller(), &MainController::whatsappStatusChanged,
                     [&] { ++labelChanges; });
    login();
    qrCode(kQrA);
    ASSERT_FALSE(controller().qrcodeAut().isEmpty());
    page->scripts.clear();

    notify(Th_Connected);
    EXPECT_TRUE(controller().qrcodeAut().isEmpty());
    EXPECT_EQ(controller().statusWhatsapp(), "WhatsApp Conectado");
    EXPECT_EQ(controller().statusWhatsappColour(), StatusColour::Green);
    EXPECT_EQ(fixedColour(controller().statusWhatsappColour()), QColor(0, 128, 0));
    EXPECT_EQ(connected, 1);
    EXPECT_TRUE(waitUntil([&] { return page->scripts.contains("window.WAPI.getMe();"); }, 10000))
        << page->scripts.join("\n").toStdString();

    // No handler sets the label back.
    notify(Th_Disconnected);
    notify(Th_Destroy);
    EXPECT_EQ(controller().statusWhatsapp(), "WhatsApp Conectado");
    EXPECT_EQ(labelChanges, 1);
}

TEST_F(EngineLinkTest, InitializedClosesTheConsoleWindowOnly)
{
    QList<TStatusType> statuses;
    QObject::connect(&controller(), &MainController::engineStatusChanged, [&](TStatusType s) {
        EXPECT_TRUE(UiThread::isCurrent());
        statuses << s;
    });
    login();
    FrmConsole->Show();
    for (TTypeHeader h : {Th_Connecting, Th_GetQrCodeForm, Th_Connected}) {
        notify(h);
        EXPECT_TRUE(FrmConsole->Visible()) << TypeHeaderName(h);
    }
    notify(Th_Initialized);
    EXPECT_FALSE(FrmConsole->Visible());
    // Every step is raised again, repeated ones too.
    notify(Th_Initialized);
    EXPECT_EQ(statuses.mid(statuses.size() - 5),
              QList<TStatusType>({Server_Connecting, Server_ConnectingReaderCode, Server_Connected,
                                  Inject_Initialized, Inject_Initialized}));
    EXPECT_EQ(controller().engineStatusLine(),
              "WhatsApp: Conectado com sucesso ao Servidor de serviço");
}

// The profile's login mark follows the page: written once logged in, kept across the end of the
// controller (a crash or a stop), and removed when the page shows a QR code or the phone ended
// the session. A start on a marked profile opens it at once, without anyone asking.
TEST_F(EngineLinkTest, ALoggedInProfileIsMarkedAndOpenedAgainAtStart)
{
    const LoginMarker marker = LoginMarker::ofProfile();
    ASSERT_FALSE(marker.present());
    login();
    notify(Th_Connected);
    EXPECT_FALSE(marker.present()) << "connected is not yet logged in";
    notify(Th_Initialized);
    ASSERT_TRUE(marker.present()) << marker.path().toStdString();
    EXPECT_TRUE(marker.path().startsWith(GlobalCEFApp->userDataDir())) << "inside the profile";

    m_controller.reset(); // the state on disk is all a new process would find
    m_controller = std::make_unique<MainController>(std::make_unique<TcpTestHost>());
    engine().setBrowserFactory(recordingFactory(page));
    m_folder.write("Config.ini", "[Configuracao Server]\nServer Port=0\n"); // any free port
    const int created = page->created;
    controller().FormCreate();
    ASSERT_TRUE(waitUntil([&] { return page->created == created + 1; }, 10000))
        << "the marked profile was not opened";
    EXPECT_EQ(engine().Status(), Server_Connecting);
    EXPECT_EQ(engine().FormQrCodeType(), Ft_None) << "as a client's login starts it";

    // The ways the login is seen lost; the phone's end of the session last, as it disconnects.
    const std::pair<const char *, std::function<void()>> lost[] = {
        {"QR state", [&] { notify(Th_GetQrCodeForm); }},
        {"QR code",
         [&] {
             notify(Th_Connecting); // the page reloads
             ASSERT_TRUE(marker.present()) << "connecting alone keeps the login";
             qrCode(kQrA);
         }},
        {"phone", [&] { notify(Th_ConnectedDown); }},
    };
    for (const auto &[name, loseIt] : lost) {
        notify(Th_Initialized);
        ASSERT_TRUE(marker.present()) << name;
        loseIt();
        EXPECT_FALSE(marker.present()) << name;
    }
}

TEST_F(EngineLinkTest, OwnNumberIsTheEnginesFormattedNumber)
{
    notify(Th_GetMyNumber, "5511987654321@c.us");
    EXPECT_EQ(controller().MeuNumero(), "+55 (11) 9.8765-4321");
    notify(Th_GetMyNumber, "5521922220003@c.us");
    EXPECT_EQ(controller().MeuNumero(), "+55 (21) 9.2222-0003");
    EXPECT_EQ(controller().MeuNumero(), engine().MyNumber());
}

// A request thread hands both operations to the UI thread and waits; the UI thread keeps
// running its event loop meanwhile, and the console is only ever touched there.
TEST_F(EngineLinkTest, RequestThreadHandsTheOperationsToTheUiThread)
{
    QThread *factoryThread = nullptr;
    engine().setBrowserFactory([&, base = recordingFactory(page)] {
        factoryThread = QThread::currentThread();
        return base();
    });
    std::atomic<int> step{0};
    QStringList seenByRequest;
    QString requestError;
    std::thread request([&] {
        try {
            // Called directly from the request thread, the operation hands itself over.
            controller().AutenticarWhatsapp();
            step = 1;
            UiThread::run([&] { controller().ProcessarListAllContatos(); });
            step = 2;
            while (step != 3)
                std::this_thread::yield();
            seenByRequest = controller().ListContatos();
        } catch (const std::exception &e) {
            requestError = QString::fromUtf8(e.what());
        }
        step = 4;
    });
    ASSERT_TRUE(waitUntil([&] { return step >= 2; }, 30000));
    EXPECT_EQ(factoryThread, QCoreApplication::instance()->thread());
    ASSERT_TRUE(FrmConsole);
    EXPECT_TRUE(page->scripts.contains("window.WAPI.getAllContacts();"))
        << page->scripts.join("\n").toStdString();

    // The page's answer arrives on the UI thread and replaces the list the request reads.
    const QString inner =
        R"({"result":[{"id":"5511911110001@c.us","name":"Ana Souza"},{"id":"5521922220003@c.us","name":""}]})";
    QString escaped = inner;
    escaped.replace("\\", "\\\\").replace("\"", "\\\"");
    FrmConsole->OnConsoleMessage(
        QString(R"({"name":"getAllContacts","result":"%1"})").arg(escaped));
    step = 3;
    ASSERT_TRUE(waitUntil([&] { return step == 4; }, 30000));
    request.join();
    EXPECT_TRUE(requestError.isEmpty()) << requestError.toStdString();
    EXPECT_EQ(seenByRequest, QStringList{"11911110001|Ana Souza"});
}

// Readers on other threads copy the shared state while the UI thread keeps replacing it:
// every copy is one whole value that was written.
TEST_F(EngineLinkTest, ReadersAlwaysCopyAWholeValue)
{
    std::atomic<bool> stop{false};
    std::atomic<int> torn{0}, copies{0};
    auto reader = [&] {
        while (!stop) {
            const QStringList qr = controller().qrcodeAut();
            if (!qr.isEmpty() && (qr.size() != 3 || qr[0] != qr[1] || qr[1] != qr[2]))
                ++torn;
            const QStringList contacts = controller().ListContatos();
            if (!contacts.isEmpty() && contacts.size() != 20)
                ++torn;
            for (const QString &line : contacts)
                if (line.section('|', 1) != contacts.constFirst().section('|', 1))
                    ++torn;
            ++copies;
        }
    };
    std::thread r1(reader), r2(reader);
    for (int i = 0; i < 400; ++i) {
        const QString code = kQrA + QString::number(i);
        qrCode(code + "\n" + code + "\n" + code);
        TRetornoAllContacts contacts;
        for (int n = 0; n < 20; ++n)
            contacts.result.push_back(
                contact(QStringLiteral("55119%1@c.us").arg(n), "Nome " + QString::number(i)));
        engine().RaiseGetAllContactList(&contacts);
    }
    waitUntil([&] { return copies > 200; }, 10000);
    stop = true;
    r1.join();
    r2.join();
    EXPECT_EQ(torn, 0);
    EXPECT_GT(copies, 0);
}

TEST_F(EngineLinkTest, EngineEventsAreRaisedAgainOnTheUiThread)
{
    QStringList seen;
    QObject::connect(&controller(), &MainController::unreadMessages, [&](TChatList *chats) {
        seen << QString("unread %1").arg(chats ? int(chats->result.size()) : -1);
    });
    QObject::connect(&controller(), &MainController::incomingCall,
                     [&](TReturnIncomingCall *call) { seen << "call " + call->contact; });
    QObject::connect(&controller(), &MainController::engineError,
                     [&](const QString &error, const QString &detail) {
                         EXPECT_TRUE(UiThread::isCurrent());
                         seen << "error " + error + " | " + detail;
                     });

    TChatList chats(QStringLiteral(R"({"result":[{"id":"5511911110001@c.us"}]})"));
    notify(Th_GetUnreadMessages, {}, &chats);
    TReturnIncomingCall call;
    call.contact = QStringLiteral("5511911110001@c.us");
    notify(Th_GetIncomingCall, {}, &call);
    EXPECT_EQ(seen, QStringList({"unread 1", "call 5511911110001@c.us"}));

    // A rejection found on a request thread reaches the signal on the UI thread.
    login();
    seen.clear();
    std::thread request([&] { engine().Send("11911110001", "   "); });
    request.join();
    ASSERT_TRUE(waitUntil([&] { return !seen.isEmpty(); }, 10000));
    EXPECT_EQ(seen,
              QStringList{"error " + EngineText(TXT_NOTHING_TO_SEND) + " | 5511911110001@c.us"});
}

TEST_F(EngineLinkTest, ExitEndsTheTasksFirstThenTheBrowser)
{
    login();
    QStringList order;
    controller().addExitHook([&] { order << (FrmConsole ? "tasks, browser up" : "tasks"); });
    QObject::connect(&controller(), &MainController::terminateRequested,
                     [&] { order << (page->closed ? "terminate, browser closed" : "terminate"); });
    controller().FinalizarAplicacao();
    EXPECT_EQ(order, QStringList({"tasks, browser up", "terminate, browser closed"}));
    EXPECT_EQ(engine().Status(), Inject_Destroy);

    // The program is ending: a login asked for now starts nothing.
    const int created = page->created;
    controller().AutenticarWhatsapp();
    EXPECT_EQ(page->created, created);
}

TEST_F(EngineLinkTest, ExitWithoutALoginTouchesNoBrowser)
{
    bool terminated = false;
    QObject::connect(&controller(), &MainController::terminateRequested,
                     [&] { terminated = true; });
    controller().FinalizarAplicacao();
    EXPECT_TRUE(terminated);
    EXPECT_EQ(page->created, 0);
    EXPECT_EQ(engine().Status(), Server_Disconnected);
}

TEST_F(EngineLinkTest, ContactRequestWithoutAConnectedPageIsReportedNotThrown)
{
    QStringList errors;
    QObject::connect(&controller(), &MainController::engineError,
                     [&](const QString &error, const QString &) { errors << error; });
    controller().ProcessarListAllContatos(); // no console at all: nothing to ask
    EXPECT_TRUE(errors.isEmpty());
    login();
    FrmConsole->DisConnect(); // the page is gone, the console is still there
    EXPECT_NO_THROW(controller().ProcessarListAllContatos());
    EXPECT_EQ(errors.size(), 1);
}

// A browser that never reports its end must not hold the exit: the engine's fallback ends it.
TEST_F(EngineLinkTest, ExitCompletesWhenTheBrowserNeverReportsItsEnd)
{
    page->reportClose = false;
    login();
    bool terminated = false;
    QObject::connect(&controller(), &MainController::terminateRequested,
                     [&] { terminated = true; });
    controller().FinalizarAplicacao();
    EXPECT_TRUE(terminated);
    EXPECT_TRUE(page->closed);
    EXPECT_EQ(engine().Status(), Inject_Destroy);
}
