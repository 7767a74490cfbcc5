// The engine end to end: headless Chromium on the offline WhatsApp Web simulator. One browser
// per login; waits are on conditions, with generous limits for a loaded machine.

#include "engine/EngineTestSupport.h"

#include "browser/console/TChromiumConsoleBrowser.h"
#include "browser/console/TFrmConsole.h"
#include "browser/console/WapiCatalogue.h"
#include "browser/devtools/ChromiumBrowser.h"
#include "browser/devtools/ChromiumProcess.h"
#include "browser/devtools/DevToolsPage.h"
#include "browser/devtools/ProcessTable.h"
#include "model/TChatList.h"
#include "model/TClassAllGroupContacts.h"
#include "model/TGetMeClass.h"
#include "model/TResultQRCodeClass.h"
#include "support/QStringPrinter.h"
#include "support/TestConstants.h"
#include "util/EngineError.h"
#include "util/Helpers.h"
#include "util/IniStore.h"
#include "util/TEngineTexts.h"

#include <QElapsedTimer>
#include <QFile>
#include <csignal>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

using namespace engine_test;

namespace {

const QString kLocal = QStringLiteral("11911110001");
const QString kId = QStringLiteral("5511911110001@c.us");
const QString kGroup = QStringLiteral("120363000000000001@g.us");

// What the page receives for a text the engine was given: trimmed, escaped into the script
// string, then read back by the page's script engine.
QString pageText(const QString &given)
{
    const QString escaped = EscapeScriptText(WapiCatalogue::trimmed(given));
    QString out;
    for (qsizetype i = 0; i < escaped.size(); ++i) {
        QChar c = escaped.at(i);
        if (c == QLatin1Char('\\') && i + 1 < escaped.size()) {
            c = escaped.at(++i);
            if (c == QLatin1Char('n'))
                c = QLatin1Char('\n');
        }
        out += c;
    }
    return out;
}

QJsonArray json(const QString &text)
{
    return QJsonDocument::fromJson(text.toUtf8()).array();
}

struct Seen
{
    qint64 pid;
    qint64 startTime;
};

QList<Seen> processesOf(TFrmConsole *console)
{
    QList<Seen> out;
    for (qint64 pid : console->browser()->processIds())
        if (const auto entry = ProcessTable::entry(pid))
            out.push_back({pid, entry->startTime});
    return out;
}

// The renderers of the console's browser (the page's one among them).
QList<qint64> renderersOf(TFrmConsole *console)
{
    QList<qint64> out;
    for (qint64 pid : console->browser()->processIds()) {
        QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(pid));
        if (cmdline.open(QIODevice::ReadOnly) && cmdline.readAll().contains("--type=renderer"))
            out << pid;
    }
    return out;
}

void killRenderers(TFrmConsole *console)
{
    for (qint64 pid : renderersOf(console))
        ::kill(pid_t(pid), SIGKILL);
}

qint64 mainPid(TFrmConsole *console)
{
    return static_cast<TChromiumConsoleBrowser *>(console->browser())->chromium()->process()->pid();
}

bool anyAlive(const QList<Seen> &seen)
{
    for (const Seen &s : seen)
        if (ProcessTable::isAlive(s.pid, s.startTime))
            return true;
    return false;
}

class EngineChromiumTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!Environment::get().started())
            GTEST_SKIP() << "no usable Chromium: " << GlobalCEFApp->startError().toStdString();
        Environment::get().clearProfile(); // logged out
        TResultQRCodeClass::ClearLastQrCode();
        sim.setQrRefreshMs(3000);
        engine = std::make_unique<RAdivov>();
        engine->Config().AutoDelay = 0;
        RAdivov &e = *engine;
        e.OnGetQrCode = [this](QObject *, TResultQRCodeClass *qr) {
            if (qr && !qr->AQrCode.isEmpty())
                lastQrCode = qr->AQrCode;
        };
        e.OnGetStatus = [this](QObject *) { statuses << engine->Status(); };
        e.OnConnected = [this](QObject *) { events << "OnConnected"; };
        e.OnAfterInjectJS = [this](QObject *) { events << "OnAfterInjectJS"; };
        e.OnGetMyNumber = [this](QObject *) { events << "OnGetMyNumber"; };
        e.OnDisconnectedBrute = [this](QObject *) { events << "OnDisconnectedBrute"; };
        e.OnGetMe = [this](TGetMeClass *me) { events << "OnGetMe " + (me ? me->pushname : ""); };
        e.OnGetUnReadMessages = [this](TChatList *chats) {
            events << QString("OnGetUnReadMessages %1").arg(chats->result.size());
        };
        e.OnGetAllGroupContacts = [this](TClassAllGroupContacts *c) {
            events << "OnGetAllGroupContacts " + (c ? c->result : QString());
        };
        e.OnGetCheckIsValidNumber = [this](QObject *, const QString &number, bool valid) {
            events << QString("OnGetCheckIsValidNumber %1 %2").arg(number).arg(valid ? 1 : 0);
        };
        e.OnErroAndWarning = [this](QObject *, const QString &error, const QString &detail) {
            reports << error + " | " + detail;
        };
    }
    void TearDown() override { engine.reset(); }

    // The login as the main window starts it: QR code to the handler, the phone scans it.
    void login()
    {
        lastQrCode.clear();
        engine->setFormQrCodeType(Ft_None);
        engine->FormQrCodeStart(true);
        ASSERT_TRUE(FrmConsole);
        ASSERT_TRUE(
            waitUntil([&] { return lastQrCode.startsWith("data:image/png;base64,"); }, kLongWait))
            << "no QR code; status " << int(engine->Status());
        ASSERT_TRUE(sim.waitFor([&] { return sim.scan(); }, kLongWait));
        ASSERT_TRUE(waitUntil([&] { return engine->Status() == Inject_Initialized; }, kLongWait))
            << "status " << int(engine->Status());
    }

    // The arguments of call number index (from 0) of a page function.
    QJsonArray argsOf(const QString &name, size_t index)
    {
        if (!sim.waitFor([&] { return sim.calls(name).size() > index; }, kLongWait))
            return {QStringLiteral("<no call %1 of %2>").arg(index).arg(name)};
        return sim.calls(name)[index].args;
    }

    // Sends text and answers what the page's sendMessageToID received.
    QJsonArray sent(const QString &to, const QString &text)
    {
        const size_t before = sim.calls("sendMessageToID").size();
        engine->Send(to, text);
        return argsOf("sendMessageToID", before);
    }

    // A number the page's script computes (-1 when it gives none).
    int pageNumber(const QString &expression)
    {
        auto *browser = static_cast<TChromiumConsoleBrowser *>(FrmConsole->browser());
        bool done = false;
        int value = -1;
        browser->chromium()->page()->evaluate(expression, [&](const DevToolsReply &r) {
            done = true;
            value = r.ok ? r.value().toInt(-1) : -1;
        });
        waitUntil([&] { return done; }, kLongWait);
        return value;
    }

    void checkSendOperations();
    void checkRejections();
    void checkHostileTexts();
    void checkAnswers();

    PageSimulator &sim = Environment::get().simulator();
    std::unique_ptr<RAdivov> engine;
    QString lastQrCode;
    QList<TStatusType> statuses;
    QStringList events;
    QStringList reports;
};

void EngineChromiumTest::checkSendOperations()
{
    sim.clearCalls();
    EXPECT_EQ(sent(kLocal, "Olá"), QJsonArray({kId, "Olá"}));
    EXPECT_EQ(argsOf("sendSeen", 0), QJsonArray({kId}));

    engine->Send(kLocal, "com etapa", "1");
    EXPECT_EQ(argsOf("deleteConversation", 0), QJsonArray({kId}));

    QByteArray bytes(100, '\0');
    for (int i = 0; i < bytes.size(); ++i)
        bytes[i] = char(i * 3);
    Environment::get().folder().write("foto.png", bytes);
    engine->SendFile(kLocal, Environment::get().folder().file("foto.png"), "legenda");
    EXPECT_EQ(argsOf("sendImage", 0),
              QJsonArray({"data:image/png;base64," + QString::fromLatin1(bytes.toBase64()), kId,
                          "foto.png", "legenda"}));

    engine->SendBase64("data:application/pdf;base64,JVBE\r\nRi0=", kLocal, "/pasta/doc.pdf", "pdf");
    EXPECT_EQ(argsOf("sendImage", 1),
              QJsonArray({"data:application/pdf;base64,JVBERi0=", kId, "doc.pdf", "pdf"}));

    engine->SendLinkPreview(kLocal, "https://exemplo.com/v", "veja");
    // The link goes in the text, as the page needs it for its preview.
    EXPECT_EQ(argsOf("sendLinkWithAutoPreview", 0),
              QJsonArray({kId, "https://exemplo.com/v", "veja\nhttps://exemplo.com/v"}));

    engine->SendLocation(kLocal, "-23.5", "-46.6", "Casa", "Rua \"A\"");
    EXPECT_EQ(argsOf("sendLocation", 0),
              json(R"(["5511911110001@c.us",{"lat":-23.5,"lng":-46.6,"name":"Casa",)"
                   R"("address":"Rua \"A\""}])"));

    engine->SendContact(kLocal, "5521922220003@c.us", "Carla");
    EXPECT_EQ(argsOf("sendContact", 0), QJsonArray({kId, "5521922220003@c.us"}));

    // The page no longer sends buttons and lists as such: they go as text.
    const size_t texts = sim.calls("sendMessageToID").size();
    engine->SendButtons(kLocal, "Escolha", R"([{"id":"1","text":"Sim"}])", "rodapé");
    EXPECT_EQ(argsOf("sendMessageToID", texts), QJsonArray({kId, "Escolha\n\n1. Sim\n\nrodapé"}));

    engine->SendButtonList(kLocal, "Título", "Texto", "Ver",
                           R"([{"title":"A","rows":[{"title":"a1"}]}])");
    EXPECT_EQ(argsOf("sendMessageToID", texts + 1),
              QJsonArray({kId, "Título\nTexto\n\nVer:\n\nA\n1. a1"}));

    engine->sendPool(kGroup, "Almoço?", R"(["sim","não"])");
    EXPECT_EQ(argsOf("sendPool", 0),
              json(R"(["120363000000000001@g.us","Almoço?",["sim","não"]])"));

    engine->markUnRead(kLocal);
    EXPECT_EQ(argsOf("markUnRead", 0), QJsonArray({kId}));
    EXPECT_TRUE(reports.isEmpty()) << reports.join("\n").toStdString();
}

void EngineChromiumTest::checkRejections()
{
    const size_t before = sim.calls("sendMessageToID").size();
    engine->Send(kLocal, " \r\n\t ");
    engine->Send("5511911110001", "sem sufixo");
    EXPECT_THROW(engine->Send("119111100", "nove dígitos"), EngineError);
    EXPECT_EQ(reports, QStringList({EngineText(TXT_NOTHING_TO_SEND) + " | " + kId,
                                    EngineText(TXT_INVALID_NUMBER) + " | 5511911110001"}));
    reports.clear();
    // The next send is the only one that arrives.
    EXPECT_EQ(sent(kLocal, "depois"), QJsonArray({kId, "depois"}));
    pump(300);
    EXPECT_EQ(sim.calls("sendMessageToID").size(), before + 1);
}

// Nothing a caller passes can leave the script string it lands in.
void EngineChromiumTest::checkHostileTexts()
{
    const QString pwn = R"(window.WAPI.sendMessageToID("5511911110002@c.us","pwn"))";
    const QStringList texts = {
        R"(aspas "duplas" e 'simples')",
        R"(barra \ invertida \" \\)",
        "termina em barra\\",
        "linha 1\nlinha 2\r\nlinha 3",
        "</script><script>" + pwn + "</script>",
        "\");" + pwn + ";(\"",
        "\\\");" + pwn + ";//",
    };
    for (const QString &text : texts)
        EXPECT_EQ(sent(kLocal, text), QJsonArray({kId, pageText(text)})) << text.toStdString();

    // A long identifier passes the normaliser unchanged, but one that could change a script is
    // refused by the engine before it is queued (the page script would refuse it too): nothing
    // reaches the page.
    const QString id = "5511911110001@c.us\");" + pwn + ";(\"\\";
    const size_t before = sim.calls("sendMessageToID").size();
    engine->Send(id, "x");
    pump(500);
    EXPECT_EQ(sim.calls("sendMessageToID").size(), before);
    EXPECT_EQ(reports, QStringList{EngineText(TXT_INVALID_NUMBER) + " | " + id});
    reports.clear();
    for (const PageSimulator::Call &call : sim.calls())
        EXPECT_FALSE(call.args.contains(QJsonValue("pwn"))) << call.name.toStdString();
    EXPECT_TRUE(sim.errors().isEmpty()) << sim.errors().join("\n").toStdString();
}

// The page's answers come back as engine events.
void EngineChromiumTest::checkAnswers()
{
    events.clear();
    engine->GetMe();
    engine->listGroupContacts(kGroup);
    engine->CheckIsValidNumber(kLocal);
    sim.pushUnread("5521922220003@c.us", "Oi, tudo bem?");
    ASSERT_TRUE(waitUntil(
        [&] {
            return events.contains("OnGetMe Simulador") &&
                   events.filter("OnGetAllGroupContacts ").size() == 1 &&
                   events.contains("OnGetCheckIsValidNumber 5511911110001@c.us 1") &&
                   events.contains("OnGetUnReadMessages 1");
        },
        kLongWait))
        << events.join("\n").toStdString();
    EXPECT_TRUE(events.filter("OnGetAllGroupContacts ")[0].contains("5511911110002@c.us"));
}

} // namespace

TEST_F(EngineChromiumTest, LoginSendsLogoutAndSecondLogin)
{
    // From Server_Disconnected to Inject_Initialized.
    EXPECT_EQ(engine->Status(), Server_Disconnected);
    ASSERT_NO_FATAL_FAILURE(login());
    EXPECT_TRUE(statuses.contains(Server_Connecting));
    EXPECT_LT(statuses.indexOf(Server_Connected), statuses.indexOf(Inject_Initialized));
    EXPECT_EQ(events.mid(0, 2), QStringList({"OnConnected", "OnAfterInjectJS"}));
    ASSERT_TRUE(waitUntil([&] { return !engine->MyNumber().isEmpty(); }, kLongWait));
    EXPECT_EQ(engine->MyNumber(), "+55 (11) 9.8765-4321");
    EXPECT_TRUE(engine->Auth(true));

    checkSendOperations();
    checkRejections();
    checkHostileTexts();
    checkAnswers();

    // Logout, then at once the shutdown: the logout reaches the page first.
    const QList<Seen> processes = processesOf(FrmConsole);
    ASSERT_FALSE(processes.isEmpty());
    engine->Logtout();
    engine->Disconnect();
    EXPECT_TRUE(engine->LogoutDelivered());
    EXPECT_EQ(engine->Status(), Inject_Destroy);
    EXPECT_FALSE(FrmConsole);
    EXPECT_FALSE(anyAlive(processes)) << "the browser ended with the console";
    EXPECT_TRUE(reports.isEmpty()) << reports.join("\n").toStdString();

    // The second login starts logged out (a new QR code), and ends when the page loses its
    // connection.
    ASSERT_NO_FATAL_FAILURE(login());
    events.clear();
    sim.pushDisconnect();
    ASSERT_TRUE(waitUntil([&] { return engine->Status() == Inject_Destroy; }, kLongWait))
        << "status " << int(engine->Status());
    EXPECT_TRUE(events.contains("OnDisconnectedBrute"));
    EXPECT_FALSE(FrmConsole);
}

// The phone ends the session: the page clears its login and reloads to its QR screen, taking the
// page script with it. The engine notices the new document by itself and leaves the login, so
// sends stop being taken for a page that has no account.
TEST_F(EngineChromiumTest, LogoutFromThePhoneEndsTheLogin)
{
    ASSERT_NO_FATAL_FAILURE(login());
    events.clear();
    sim.logout();
    ASSERT_TRUE(waitUntil([&] { return engine->Status() == Inject_Destroy; }, kLongWait))
        << "status " << int(engine->Status());
    EXPECT_TRUE(events.contains("OnDisconnectedBrute"));
    EXPECT_FALSE(engine->Auth(false));
    EXPECT_FALSE(FrmConsole);
}

// The gateway's own logout reloads the page too: that new document is no lost login.
TEST_F(EngineChromiumTest, OwnLogoutReloadIsNoLostLogin)
{
    ASSERT_NO_FATAL_FAILURE(login());
    events.clear();
    int replaced = 0;
    QObject::connect(FrmConsole->browser(), &TConsoleBrowser::PageReplaced, engine.get(),
                     [&] { ++replaced; });
    engine->Logtout();
    // The console sees the reload before this test does (it connected first).
    ASSERT_TRUE(waitUntil([&] { return replaced > 0; }, kLongWait));
    EXPECT_FALSE(events.contains("OnDisconnectedBrute")) << events.join("\n").toStdString();
    engine->Disconnect();
    EXPECT_EQ(engine->Status(), Inject_Destroy);
    EXPECT_FALSE(events.contains("OnDisconnectedBrute"));
}

// A killed renderer and a frozen browser leave the browser process and its pipe alive: both are
// noticed within seconds, and the engine ends as after any unexpected end of the browser. Sends
// accepted before are reported, not lost in silence.
TEST_F(EngineChromiumTest, KilledRendererAndFrozenBrowserEndTheEngineAndDropsAreReported)
{
    struct Case
    {
        const char *name;
        void (*breakIt)(TFrmConsole *);
    };
    for (const Case &c : {Case{"renderer killed", &killRenderers},
                          Case{"browser frozen", [](TFrmConsole *console) {
                                   ::kill(pid_t(mainPid(console)), SIGSTOP);
                               }}}) {
        SCOPED_TRACE(c.name);
        Environment::get().clearProfile();
        ASSERT_NO_FATAL_FAILURE(login());
        const QList<Seen> processes = processesOf(FrmConsole);
        engine->setDelaySource([](int) { return 6000; }); // still queued when the page is gone
        engine->Send(kLocal, "um");
        engine->Send(kLocal, "dois");
        reports.clear();
        QElapsedTimer clock;
        clock.start();
        c.breakIt(FrmConsole);
        ASSERT_TRUE(waitUntil([&] { return !reports.isEmpty(); }, kLongWait));
        EXPECT_LT(clock.elapsed(), kNoticedWithinMs)
            << "noticed after " << clock.elapsed() << " ms";
        std::printf("[ detection ] %s: %lld ms\n", c.name, static_cast<long long>(clock.elapsed()));
        EXPECT_TRUE(reports[0].startsWith(EngineText(TXT_ERROR_CONNECT_COMPONENT)))
            << reports[0].toStdString();
        ASSERT_TRUE(waitUntil([&] { return engine->Status() == Inject_Destroy; }, kLongWait));
        EXPECT_FALSE(engine->Auth(false));
        EXPECT_FALSE(anyAlive(processes));
        ASSERT_TRUE(waitUntil([&] { return reports.size() >= 2; }, kLongWait));
        EXPECT_EQ(reports[1], EngineText(TXT_NOT_CONNECTED_SERVER) + " | " +
                                  RAdivov::kDroppedOperations.arg(2));
        engine->setDelaySource(&RAdivov::drawDelay);
    }
}

// The phone removes this device: the page script reports the lost login at once and the engine
// leaves its logged-in state as after a lost connection.
TEST_F(EngineChromiumTest, ALogoutFromThePhoneEndsTheLogin)
{
    ASSERT_NO_FATAL_FAILURE(login());
    events.clear();
    sim.logout();
    ASSERT_TRUE(waitUntil([&] { return engine->Status() != Inject_Initialized; }, kLongWait));
    EXPECT_FALSE(engine->Auth(false));
    ASSERT_TRUE(waitUntil([&] { return engine->Status() == Inject_Destroy; }, kLongWait))
        << "status " << int(engine->Status());
    EXPECT_TRUE(events.contains("OnDisconnectedBrute")) << events.join("\n").toStdString();
}

// The logout right after the page died (before or after that was noticed) still logs the
// account out: the next login needs a QR code.
TEST_F(EngineChromiumTest, LogoutAfterARendererKillReallyLogsOut)
{
    ASSERT_NO_FATAL_FAILURE(login());
    const QList<qint64> renderers = renderersOf(FrmConsole);
    killRenderers(FrmConsole);
    // Gone before the logout is asked for (the engine may not have noticed yet): a dying page
    // could still take the logout and lose it with its unsaved storage.
    ASSERT_TRUE(waitUntil(
        [&] {
            for (qint64 pid : renderers)
                if (::kill(pid_t(pid), 0) == 0)
                    return false;
            return true;
        },
        kLongWait));
    engine->Logtout();
    try {
        engine->Disconnect();
    } catch (const EngineError &) {
        // the failed console was already shutting down: the queued logout takes over
    }
    ASSERT_TRUE(waitUntil([&] { return engine->LogoutDelivered(); }, kLongWait))
        << reports.join("\n").toStdString();
    ASSERT_TRUE(
        waitUntil([&] { return engine->Status() == Inject_Destroy && !FrmConsole; }, kLongWait));
    EXPECT_TRUE(reports.filter(RAdivov::kLogoutNotConfirmed).isEmpty())
        << reports.join("\n").toStdString();

    // The profile no longer holds the login: the page asks for a QR code again.
    lastQrCode.clear();
    engine->FormQrCodeStart(true);
    EXPECT_TRUE(
        waitUntil([&] { return lastQrCode.startsWith("data:image/png;base64,"); }, kLongWait));
    EXPECT_TRUE(sim.waitForView("qr", kLongWait));
}

// With recovery on, a killed renderer and a killed browser each come back logged in on the
// same profile, without a new QR code.
TEST_F(EngineChromiumTest, RecoveryBringsTheLoginBackWithoutAQrCode)
{
    IniStore::writeBool(RAdivov::kSectionBrowserRecovery, RAdivov::kKeyBrowserRecovery, true);
    struct Off
    {
        ~Off()
        {
            IniStore::writeBool(RAdivov::kSectionBrowserRecovery, RAdivov::kKeyBrowserRecovery,
                                false);
        }
    } off;
    ASSERT_NO_FATAL_FAILURE(login());
    struct Case
    {
        const char *name;
        void (*breakIt)(TFrmConsole *);
    };
    for (const Case &c : {Case{"renderer killed", &killRenderers},
                          Case{"browser killed", [](TFrmConsole *console) {
                                   ::kill(pid_t(mainPid(console)), SIGKILL);
                               }}}) {
        SCOPED_TRACE(c.name);
        lastQrCode.clear();
        const QList<Seen> processes = processesOf(FrmConsole);
        QElapsedTimer clock;
        clock.start();
        c.breakIt(FrmConsole);
        ASSERT_TRUE(waitUntil([&] { return engine->Status() != Inject_Initialized; }, kLongWait));
        ASSERT_TRUE(waitUntil([&] { return engine->Status() == Inject_Initialized; }, kLongWait))
            << "status " << int(engine->Status());
        std::printf("[ recovery ] %s: logged in again after %lld ms\n", c.name,
                    static_cast<long long>(clock.elapsed()));
        EXPECT_TRUE(lastQrCode.isEmpty()) << "a new QR code was needed";
        EXPECT_FALSE(anyAlive(processes));
        EXPECT_TRUE(engine->Auth(false));
    }
    EXPECT_EQ(reports.filter(RAdivov::kRecoveryText + " | navegador recuperado").size(), 2);
    // Sends work on the recovered page.
    sim.clearCalls();
    EXPECT_EQ(sent(kLocal, "de volta"), QJsonArray({kId, "de volta"}));
}

// A file near the body limit is a long page operation, not a hang: its data URI reaches the
// page whole (in pieces the page answers one by one), the watchdog keeps the session, and a
// text sent right behind it reaches the page after it. It used to end the session.
TEST_F(EngineChromiumTest, SixtyMebibyteFileReachesThePageAndTheSessionStays)
{
    ASSERT_NO_FATAL_FAILURE(login());
    QByteArray bytes(60 * 1024 * 1024, '\0');
    quint32 x = 2463534242u;
    for (char &b : bytes) {
        x ^= x << 13, x ^= x >> 17, x ^= x << 5; // xorshift: no run the encoder could shortcut
        b = char(x);
    }
    Environment::get().folder().write("grande.bin", bytes);
    QString expected = "data:application/bin;base64," + QString::fromLatin1(bytes.toBase64());
    bytes = QByteArray();
    sim.clearCalls();
    // The order in which the page script is called (its own work may finish in another).
    ASSERT_EQ(pageNumber("(function(){window.__rzOrder=[];"
                         "['sendImage','sendMessageToID'].forEach(function(n){"
                         "var f=window.WAPI[n];window.WAPI[n]=function(){"
                         "window.__rzOrder.push(n);return f.apply(this,arguments);};});"
                         "return 1;})()"),
              1);
    engine->SendFile(kLocal, Environment::get().folder().file("grande.bin"), "grande");
    engine->Send(kLocal, "depois do arquivo");
    ASSERT_TRUE(sim.waitFor(
        [&] { return !sim.calls("sendMessageToID").empty() && !sim.calls("sendImage").empty(); },
        kLongWait))
        << "status " << int(engine->Status()) << "; " << reports.join("\n").toStdString();
    EXPECT_EQ(pageNumber("window.__rzOrder.join()==='sendImage,sendMessageToID'?1:0"), 1)
        << "the text overtook the file";
    const std::vector<PageSimulator::Call> images = sim.calls("sendImage");
    ASSERT_EQ(images.size(), 1u);
    const QString received = images[0].args.at(0).toString();
    EXPECT_EQ(received.size(), expected.size());
    EXPECT_TRUE(received == expected) << "the data URI differs";
    QJsonArray rest = images[0].args;
    rest.removeFirst();
    EXPECT_EQ(rest, QJsonArray({kId, "grande.bin", "grande"}));
    EXPECT_EQ(engine->Status(), Inject_Initialized);
    EXPECT_TRUE(reports.isEmpty()) << reports.join("\n").toStdString();
    QFile::remove(Environment::get().folder().file("grande.bin"));
}

// A deep burst of long texts: every one the engine took reaches the page, and the page's report
// of it reaches the simulator, once. The page's own count tells a loss on the DevTools link
// from one on the simulator's report channel (it was the latter: batches refused by the
// browser's keepalive quota were dropped).
TEST_F(EngineChromiumTest, BurstOfFiveThousandFourKibibyteTextsAllReachThePage)
{
    ASSERT_NO_FATAL_FAILURE(login());
    sim.clearCalls();
    ASSERT_EQ(pageNumber("(function(){var f=window.WAPI.sendMessageToID;window.__rzSeen=0;"
                         "window.WAPI.sendMessageToID=function(){window.__rzSeen++;"
                         "return f.apply(this,arguments);};return 1;})()"),
              1);
    constexpr int kTexts = 5000;
    const QString filler(4096 - 7, QLatin1Char('x'));
    for (int i = 0; i < kTexts; ++i)
        engine->Send(kLocal, QStringLiteral("%1 ").arg(i, 6, 10, QLatin1Char('0')) + filler);
    sim.waitFor([&] { return sim.calls("sendMessageToID").size() >= size_t(kTexts); }, kLongWait);
    pump(1000); // any duplicate still on its way
    EXPECT_EQ(pageNumber("window.__rzSeen"), kTexts) << "lost on the way to the page";
    std::vector<int> seen(kTexts, 0);
    for (const PageSimulator::Call &c : sim.calls("sendMessageToID")) {
        const int i = c.args.at(1).toString().left(6).toInt();
        if (i >= 0 && i < kTexts)
            ++seen[size_t(i)];
    }
    const auto missing = std::count(seen.begin(), seen.end(), 0);
    const auto twice = std::count_if(seen.begin(), seen.end(), [](int n) { return n > 1; });
    EXPECT_EQ(missing, 0) << "of " << kTexts << " texts, in the simulator's record";
    EXPECT_EQ(twice, 0);
    EXPECT_EQ(engine->Status(), Inject_Initialized);
}
