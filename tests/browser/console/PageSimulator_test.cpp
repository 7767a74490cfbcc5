#include "support/FakeBrowser.h"
#include "support/PageSimulator.h"
#include "support/TestFolder.h"
#include "util/IniStore.h"

#include "browser/console/RAdivovJS.h"
#include "browser/console/TCEFConfig.h"
#include "browser/devtools/ProcessTable.h"
#include "model/PayloadFactory.h"
#include "model/TClassPadrao.h"
#include "model/TResponseConsoleMessage.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>
#include <unistd.h>

// Readable failure messages.
static void PrintTo(const QString &text, std::ostream *os)
{
    *os << '"' << text.toStdString() << '"';
}

namespace {

struct HttpReply
{
    int status = 0;
    QByteArray body;
};

// One plain HTTP/1.1 request over a fresh connection, so tests see exactly what a page sees.
HttpReply request(quint16 port, const QByteArray &method, const QByteArray &path,
                  const QByteArray &body = {}, QByteArray host = {})
{
    if (host.isEmpty())
        host = "127.0.0.1:" + QByteArray::number(port);
    QTcpSocket socket;
    socket.connectToHost("127.0.0.1", port);
    if (!socket.waitForConnected(10000))
        return {};
    socket.write(method + ' ' + path + " HTTP/1.1\r\nHost: " + host +
                 "\r\nConnection: close\r\nContent-Type: application/json\r\nContent-Length: " +
                 QByteArray::number(body.size()) + "\r\n\r\n" + body);
    QByteArray raw;
    while (socket.waitForReadyRead(10000))
        raw += socket.readAll();
    raw += socket.readAll();
    const qsizetype headerEnd = raw.indexOf("\r\n\r\n");
    if (!raw.startsWith("HTTP/1.1 ") || headerEnd < 0)
        return {};
    return {raw.mid(9, 3).toInt(), raw.mid(headerEnd + 4)};
}

QJsonValue json(const QByteArray &text)
{
    const QJsonDocument doc = QJsonDocument::fromJson(text);
    return doc.isArray() ? QJsonValue(doc.array()) : QJsonValue(doc.object());
}

QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// ---- Control API, straight over HTTP ----

TEST(PageSimulatorControl, ServesThePageItsScriptAndNothingElse)
{
    PageSimulator sim;
    const quint16 port = sim.port();
    EXPECT_TRUE(sim.url().startsWith("http://127.0.0.1:"));

    const HttpReply page = request(port, "GET", "/");
    EXPECT_EQ(page.status, 200);
    EXPECT_TRUE(page.body.contains("<title>WhatsApp</title>"));
    const HttpReply script = request(port, "GET", "/js.abr");
    EXPECT_EQ(script.status, 200);
    EXPECT_EQ(script.body, readFile(PageSimulator::pageScriptPath()));
    const HttpReply encoder = request(port, "GET", "/qrcode.js");
    EXPECT_EQ(encoder.status, 200);
    EXPECT_TRUE(encoder.body.contains("qrcode"));

    EXPECT_EQ(request(port, "GET", "/../Config.ini").status, 404);
    EXPECT_EQ(request(port, "GET", "/control/nothing").status, 404);
    EXPECT_EQ(request(port, "POST", "/").status, 404);
    EXPECT_EQ(request(port, "PUT", "/control/scan").status, 404);
    // A page elsewhere whose name resolves to 127.0.0.1 cannot drive it.
    EXPECT_EQ(request(port, "POST", "/control/logout", {}, "attacker.example:80").status, 403);
    EXPECT_TRUE(request(port, "GET", "/control/events").body == "[]");
}

TEST(PageSimulatorControl, ScanNeedsAShownCodeAndUsesItUp)
{
    PageSimulator sim;
    const quint16 port = sim.port();
    EXPECT_EQ(request(port, "POST", "/control/scan").status, 409);
    EXPECT_FALSE(sim.scan());

    // What the page reports when it draws a code.
    ASSERT_EQ(
        request(port, "POST", "/control/report",
                R"([{"type":"view","view":"qr"},{"type":"qr","token":"2@abc","length":5000}])")
            .status,
        204);
    EXPECT_EQ(sim.view(), "qr");
    EXPECT_EQ(sim.qrToken(), "2@abc");
    EXPECT_EQ(sim.qrDataUriLength(), 5000);

    EXPECT_EQ(request(port, "POST", "/control/scan").status, 200);
    EXPECT_EQ(request(port, "POST", "/control/scan").status, 409);
    EXPECT_EQ(json(request(port, "GET", "/control/events").body),
              QJsonValue(QJsonArray{QJsonObject{{"type", "scan"}, {"token", "2@abc"}}}));

    // Once the page has left the code, there is nothing to scan.
    request(port, "POST", "/control/report",
            R"([{"type":"qr","token":"2@def","length":5000},{"type":"view","view":"app"}])");
    EXPECT_FALSE(sim.scan());
}

TEST(PageSimulatorControl, PushedEventsReachThePageOnceAndInOrder)
{
    PageSimulator sim;
    const quint16 port = sim.port();
    sim.pushUnread("5511911110002@c.us", "Oi");
    sim.pushDisconnect();
    sim.pushIncomingCall("5511911110001@c.us");
    sim.pushAccount({{"battery", 12}});
    sim.invoke("getMyNumber");
    sim.logout();
    ASSERT_EQ(request(port, "POST", "/control/push", R"({"type":"reload"})").status, 200);

    const QJsonArray events = json(request(port, "GET", "/control/events").body).toArray();
    QStringList types;
    for (const QJsonValue &e : events)
        types << e["type"].toString();
    // A batch ends with the event that reloads the page: the rest is for the next page.
    EXPECT_EQ(types, QStringList({"unread", "connection", "call", "account", "invoke", "logout"}));
    EXPECT_EQ(events[0]["chatId"], "5511911110002@c.us");
    EXPECT_EQ(events[0]["body"], "Oi");
    EXPECT_EQ(events[1]["connected"], false);
    EXPECT_EQ(events[3]["fields"]["battery"], 12);
    EXPECT_EQ(events[4]["fn"], "getMyNumber");
    EXPECT_EQ(json(request(port, "GET", "/control/events").body),
              QJsonValue(QJsonArray{QJsonObject{{"type", "reload"}}}));
    EXPECT_EQ(request(port, "GET", "/control/events").body, "[]");

    for (const QByteArray &bad :
         {QByteArray("not json"), QByteArray("[]"), QByteArray(R"({"type":"bogus"})"),
          QByteArray(R"({"type":"unread","body":"no chat"})"), QByteArray(R"({"type":"call"})")}) {
        EXPECT_EQ(request(port, "POST", "/control/push", bad).status, 400) << bad.constData();
    }
    EXPECT_EQ(request(port, "GET", "/control/events").body, "[]");
}

// The phone keeps a message unread until a page marks it seen: a page that loads anew (it asks
// for its config first) gets the unseen ones again, with their ids, ahead of newer events.
TEST(PageSimulatorControl, UnseenMessagesAreGivenAgainToAPageThatLoadsAnew)
{
    PageSimulator sim;
    const quint16 port = sim.port();
    const auto bodiesAndIds = [&] {
        QStringList out;
        for (const QJsonValue &e : json(request(port, "GET", "/control/events").body).toArray())
            out << e["type"].toString() + ":" + e["body"].toString() + ":" + e["id"].toString();
        return out;
    };
    const auto newPage = [&] { ASSERT_EQ(request(port, "GET", "/control/config").status, 200); };
    sim.pushUnread("5511911110001@c.us", "A");
    sim.pushUnread("5511911110002@c.us", "B");
    const QStringList first = bodiesAndIds();
    ASSERT_EQ(first.size(), 2);
    EXPECT_NE(first[0].section(':', 2), first[1].section(':', 2));
    EXPECT_TRUE(first[0].section(':', 2).size() > 0);
    EXPECT_EQ(bodiesAndIds(), QStringList()) << "the same page gets each event once";

    sim.pushUnread("5511911110001@c.us", "C"); // not handed out yet: only once
    newPage();
    const QStringList replayed = bodiesAndIds();
    ASSERT_EQ(replayed.size(), 3);
    EXPECT_EQ(replayed.mid(0, 2), first);
    EXPECT_EQ(replayed[2].section(':', 0, 1), "unread:C");

    // A is marked seen; an unknown id changes nothing.
    const QString idA = first[0].section(':', 2);
    ASSERT_EQ(request(port, "POST", "/control/report",
                      QStringLiteral(R"([{"type":"seen","chatId":"5511911110001@c.us",)"
                                     R"("ids":["%1","nope"]}])")
                          .arg(idA)
                          .toUtf8())
                  .status,
              204);
    newPage();
    EXPECT_EQ(bodiesAndIds(), QStringList({first[1], replayed[2]}));
    EXPECT_TRUE(sim.errors().isEmpty()) << sim.errors().join('\n').toStdString();

    // The phone ends the session: nothing is given again.
    sim.logout();
    EXPECT_EQ(bodiesAndIds(), QStringList({"logout::"}));
    newPage();
    EXPECT_EQ(bodiesAndIds(), QStringList());
}

TEST(PageSimulatorControl, KeepsWhatThePageReports)
{
    PageSimulator sim;
    const quint16 port = sim.port();
    ASSERT_EQ(request(port, "POST", "/control/report",
                      R"([{"type":"title","title":"WhatsApp"},
                          {"type":"call","name":"sendSeen","args":["5511911110001@c.us"]},
                          {"type":"console","line":"{\"name\":\"x\",\"result\":\"y\"}"},
                          {"type":"call","name":"startMonitor","args":[3]},
                          {"type":"error","text":"boom"}])")
                  .status,
              204);
    ASSERT_EQ(sim.calls().size(), 2u);
    EXPECT_EQ(sim.calls()[0].name, "sendSeen");
    EXPECT_EQ(sim.calls()[0].args, QJsonArray({"5511911110001@c.us"}));
    EXPECT_EQ(sim.calls("startMonitor").at(0).args, QJsonArray({3}));
    EXPECT_EQ(sim.consoleLines(), QStringList({R"({"name":"x","result":"y"})"}));
    EXPECT_EQ(sim.titles(), QStringList({"WhatsApp"}));
    EXPECT_EQ(sim.errors(), QStringList({"error: boom"}));

    const QJsonArray calls = json(request(port, "GET", "/control/calls").body).toArray();
    EXPECT_EQ(calls.size(), 2);
    EXPECT_EQ(calls[1]["name"], "startMonitor");
    EXPECT_EQ(json(request(port, "GET", "/control/console").body).toArray().size(), 1);
    EXPECT_EQ(json(request(port, "GET", "/control/state").body)["titles"],
              QJsonArray({"WhatsApp"}));
    EXPECT_EQ(request(port, "DELETE", "/control/calls").status, 200);
    EXPECT_TRUE(sim.calls().empty());
    EXPECT_EQ(request(port, "POST", "/control/report", R"({"type":"call"})").status, 400);
}

TEST(PageSimulatorControl, RefusesAPortInUse)
{
    PageSimulator first;
    EXPECT_THROW(PageSimulator second(first.port()), std::runtime_error);
}

// The gateway's own loader takes the shipped page script as its local one.
TEST(ShippedPageScript, PassesTheLoader)
{
    TestFolder folder;
    IniStore::writeString("Path Defines", "FrameWork", installFakeBrowser(folder));
    TCEFConfig config;
    ASSERT_TRUE(config.StartMainProcess()) << config.startError().toStdString();
    folder.write("js.abr", readFile(PageSimulator::pageScriptPath()));
    RAdivovJS loader(nullptr, &config);
    loader.AutoUpdate = false;
    EXPECT_TRUE(loader.UpdateNow());
    EXPECT_TRUE(loader.Ready());
    EXPECT_EQ(loader.JSVersion(), QStringLiteral(RZ_VERSION));
}

// ---- The page in headless Chromium ----

// A headless Chromium on the simulator's page, with a throw-away profile.
class HeadlessChromium
{
public:
    explicit HeadlessChromium(const QString &url)
    {
        QStringList args = {"--headless",
                            "--disable-gpu",
                            "--no-first-run",
                            "--disable-background-networking",
                            "--disable-component-update",
                            "--disable-sync",
                            "--disable-quic",
                            "--disable-background-timer-throttling",
                            "--user-data-dir=" + m_profile.path(),
                            url};
        if (geteuid() == 0)
            args.prepend("--no-sandbox"); // Chromium refuses to run its sandbox as root
        m_process.setProgram("/usr/lib/chromium/chromium");
        m_process.setArguments(args);
        // Its scratch folder goes into a folder of the test's, removed with it.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("TMPDIR", m_temp.path());
        m_process.setProcessEnvironment(env);
        m_process.setStandardOutputFile(QProcess::nullDevice());
        m_process.setStandardErrorFile(QProcess::nullDevice());
        m_process.start();
    }

    ~HeadlessChromium()
    {
        m_process.terminate();
        if (!m_process.waitForFinished(15000)) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
        // Its helper processes may still be writing the profile for a moment: wait (bounded)
        // until none of them names the profile any more, then remove it.
        const QByteArray profile = m_profile.path().toLocal8Bit();
        for (int i = 0; i < 50 && helpersLeft(profile); ++i)
            QThread::msleep(100);
        for (int i = 0; i < 50 && !QDir(m_profile.path()).removeRecursively(); ++i)
            QThread::msleep(100);
    }

    bool started() { return m_process.waitForStarted(10000); }

private:
    static bool helpersLeft(const QByteArray &profile)
    {
        for (const qint64 pid : ProcessTable::pids()) {
            QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(pid));
            if (cmdline.open(QIODevice::ReadOnly) && cmdline.readAll().contains(profile))
                return true;
        }
        return false;
    }

    QTemporaryDir m_profile;
    QTemporaryDir m_temp;
    QProcess m_process;
};

const QString kSelfCheck = R"({"name":"SelfCheck",)";

// The inner result of an answer line.
QJsonValue innerResult(const QString &line)
{
    const QJsonObject outer = QJsonDocument::fromJson(line.toUtf8()).object();
    return QJsonDocument::fromJson(outer["result"].toString().toUtf8()).object().value("result");
}

class PageSimulatorBrowser : public ::testing::Test
{
protected:
    // Opens the page, has its code scanned and waits until the page script is in.
    void openLoggedIn(const std::function<void()> &beforeScan = {})
    {
        sim.setAutoInject(true);
        openPage();
        ASSERT_TRUE(sim.waitForView("qr"));
        if (beforeScan)
            beforeScan();
        ASSERT_TRUE(sim.waitFor([&] { return sim.scan(); }));
        ASSERT_TRUE(sim.waitForView("app"));
        ASSERT_FALSE(sim.waitForConsole(kSelfCheck).isEmpty()); // the page script is in
    }

    void openPage()
    {
        browser = std::make_unique<HeadlessChromium>(sim.url());
        ASSERT_TRUE(browser->started());
    }

    // Invokes a page script function and returns the first answer line it produces.
    QString ask(const QString &fn, const QJsonArray &args = {}, const QString &answer = {})
    {
        const int from = sim.consoleLines().size();
        sim.invoke(fn, args, answer);
        return sim.waitForConsole("{\"name\":", from);
    }

    void TearDown() override
    {
        browser.reset();
        EXPECT_EQ(sim.errors(), QStringList());
        expectGatewayReadsEveryAnswer();
    }

    // Every answer the page script wrote builds the gateway's own response objects; its own
    // reports (self-check, failures, pairing codes) have their fixed form.
    void expectGatewayReadsEveryAnswer()
    {
        static const QRegularExpression own(
            R"re(^\{"name":"(SelfCheck|PageScriptError|GetPairingCode)","result":"\{\\"result\\":.*\}"\}$)re");
        for (const QString &line : sim.consoleLines()) {
            if (!line.startsWith("{\""))
                continue;
            const QString name = QJsonDocument::fromJson(line.toUtf8()).object()["name"].toString();
            if (name == "SelfCheck" || name == "PageScriptError" || name == "GetPairingCode") {
                EXPECT_TRUE(own.match(line).hasMatch()) << line.toStdString();
                continue;
            }
            const TResponseConsoleMessage message(line);
            EXPECT_NE(message.TypeHeader, Th_None) << line.toStdString();
            std::unique_ptr<TResponseObject> payload;
            EXPECT_NO_THROW(payload = PayloadFactory::create(message)) << line.toStdString();
            // These two are built without mapping, so they keep no JSON text.
            const bool unmapped = message.TypeHeader == Th_GetProfilePicThumb ||
                                  message.TypeHeader == Th_GetIncomingCall;
            if (auto *mapped = dynamic_cast<TClassPadrao *>(payload.get()); mapped && !unmapped) {
                EXPECT_FALSE(mapped->JsonString.isEmpty()) << line.toStdString();
            }
        }
    }

    PageSimulator sim;
    std::unique_ptr<HeadlessChromium> browser;
};

TEST_F(PageSimulatorBrowser, QrCodeUntilScanThenLoginKeptUntilLogout)
{
    sim.setQrRefreshMs(500);
    openPage();
    ASSERT_TRUE(sim.waitForView("qr"));
    // What the gateway's capture script reads from the first canvas.
    EXPECT_GT(sim.qrDataUriLength(), 3000);
    const QString first = sim.qrToken();
    ASSERT_TRUE(sim.waitFor([&] { return !sim.qrToken().isEmpty() && sim.qrToken() != first; }));

    // Logged out the page stays below four titles, so the gateway never counts it ready.
    const int titlesBeforeScan = sim.titles().size();
    EXPECT_LT(titlesBeforeScan, 4);
    ASSERT_TRUE(sim.waitFor([&] { return sim.scan(); }));
    ASSERT_TRUE(sim.waitForView("app"));
    EXPECT_GE(sim.titles().size(), 4);
    EXPECT_EQ(sim.titles().last(), "WhatsApp");

    // The login lives in the browser profile: a reload comes back logged in, with its four
    // title changes, and shows no code.
    const int titlesBeforeReload = sim.titles().size();
    sim.reload();
    ASSERT_TRUE(sim.waitFor([&] { return sim.titles().size() >= titlesBeforeReload + 5; }));
    EXPECT_TRUE(sim.waitForView("app"));
    EXPECT_FALSE(sim.scan());

    // The phone ends the session: local storage cleared, page reloaded, a code again.
    sim.logout();
    ASSERT_TRUE(sim.waitFor([&] { return sim.view() == "qr" && !sim.qrToken().isEmpty(); }));
    EXPECT_GT(sim.qrDataUriLength(), 3000);
}

TEST_F(PageSimulatorBrowser, PageScriptAnswersInTheGatewaysFormat)
{
    openLoggedIn();
    const QString group = "120363000000000001@g.us";
    struct Case
    {
        QString fn;
        QJsonArray args;
        QString answerName; // for the promise of isValidNumber
        QString line;       // the exact console line
    };
    const Case cases[] = {
        {"getMyNumber",
         {},
         {},
         R"({"name":"getMyNumber","result":"{\"result\":\"5511987654321@c.us\"}"})"},
        {"getBatteryLevel", {}, {}, R"({"name":"getBatteryLevel","result":"{\"result\":\"87\"}"})"},
        {"isConnected", {}, {}, R"({"name":"GetCheckIsConnected","result":"{\"result\":true}"})"},
        {"getAllGroups",
         {},
         {},
         R"({"name":"getAllGroups","result":"{\"result\":[{\"id\":\"120363000000000001@g.us\",\"subject\":\"Equipe Suporte\"}]}"})"},
        {"getGroupAdmins",
         {group},
         {},
         R"({"name":"getAllGroupAdmins","result":"{\"result\":[\"5511987654321@c.us\",\"5511911110001@c.us\"]}"})"},
        {"getGroupParticipantIDs",
         {group},
         {},
         R"({"name":"getAllGroupContacts","result":"{\"result\":\"5511987654321@c.us,5511911110001@c.us,5511911110002@c.us\"}"})"},
        {"getGroupInviteLink",
         {group},
         {},
         R"({"name":"GetGroupInviteLink","result":"{\"result\":\"https://chat.whatsapp.com/SIMconvite0001\"}"})"},
        {"checkNumberStatus",
         {"5511900000000"},
         {},
         R"({"name":"NewCheckIsValidNumber","result":"{\"result\":{\"id\":\"5511900000000@c.us\",\"valid\":false}}"})"},
        {"isValidNumber",
         {"5511911110001@c.us"},
         "GetCheckIsValidNumber",
         R"({"name":"GetCheckIsValidNumber","result":"{\"result\":true,\"number\":\"5511911110001@c.us\"}"})"},
        {"getStatus",
         {"5511911110001@c.us"},
         {},
         R"({"name":"GetStatusMessage","result":"{\"result\":{\"id\":\"5511911110001@c.us\",\"status\":\"Trabalhando\"}}"})"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ask(c.fn, c.args, c.answerName), c.line) << c.fn.toStdString();

    // Larger answers: the envelope, then the inner object.
    const auto inner = [](const QString &line, const QString &name) -> QJsonValue {
        const QJsonObject outer = QJsonDocument::fromJson(line.toUtf8()).object();
        EXPECT_EQ(outer["name"].toString(), name);
        return QJsonDocument::fromJson(outer["result"].toString().toUtf8())
            .object()
            .value("result");
    };
    const QJsonValue contacts = inner(ask("getAllContacts"), "getAllContacts");
    EXPECT_EQ(contacts.toArray().size(), 3);
    EXPECT_EQ(contacts[0]["id"], "5511911110001@c.us");
    EXPECT_EQ(contacts[0]["name"], "Ana Souza");
    const QJsonValue me = inner(ask("getMe"), "GetMe");
    EXPECT_EQ(me["me"], "5511987654321@c.us");
    EXPECT_EQ(me["battery"], 87);
    EXPECT_EQ(me["status"]["status"], "Disponível");
    // The gateway takes the Base64 after the 33 characters {"result":"data:image/png;base64,
    // The picture is one the page shows; an address it does not show is a failure answer.
    const QString picture = contacts[0]["profilePicThumbObj"]["img"].toString();
    const QString thumb =
        QJsonDocument::fromJson(ask("mvffg", {picture}).toUtf8()).object()["result"].toString();
    EXPECT_TRUE(thumb.startsWith(R"({"result":"data:image/png;base64,iVBOR)"))
        << thumb.toStdString();
    const QString unknown = ask("mvffg", {"http://x/p.jpg"});
    EXPECT_TRUE(unknown.startsWith(
        R"({"name":"PageScriptError","result":"{\"result\":{\"function\":\"mvffg\")"))
        << unknown.toStdString();
    const QJsonValue chats = inner(ask("getAllChats"), "getAllChats");
    EXPECT_EQ(chats.toArray().size(), 2);
    EXPECT_EQ(chats[0]["kind"], "group");
    EXPECT_EQ(chats[0]["groupMetadata"]["participants"].toArray().size(), 3);
    EXPECT_EQ(chats[1]["id"], "5511911110001@c.us");
    EXPECT_EQ(chats[1]["kind"], "chat");

    // Sending reaches the page's send action with the text as it came.
    sim.invoke("sendMessageToID", {"5511911110002@c.us", "Olá \"mundo\"\nlinha 2"});
    ASSERT_TRUE(sim.waitForCall("sendMessageToID")); // the page sends asynchronously
    EXPECT_EQ(ask("getDelivered"),
              R"({"name":"getIsDelivered","result":"{\"result\":\"5511911110002@c.us\"}"})");
    const auto sent = sim.calls("sendMessageToID");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].args, QJsonArray({"5511911110002@c.us", "Olá \"mundo\"\nlinha 2"}));
}

// Every function the gateway's script texts call works on the emulated page: each reaches the
// action it needs, or answers, and none fails.
TEST_F(PageSimulatorBrowser, EveryCatalogueFunctionWorksOnThePage)
{
    openLoggedIn();
    const QString group = "120363000000000001@g.us";
    const QString ana = "5511911110001@c.us";
    const QString bruno = "5511911110002@c.us";
    const QJsonValue contacts = innerResult(ask("getAllContacts"));
    const QString picture = contacts[0]["profilePicThumbObj"]["img"].toString();
    struct Case
    {
        QString fn;
        QJsonArray args;
        QString seen; // the call record of the action it reaches, or the name of its answer
    };
    const std::vector<Case> cases = {
        {"getAllContacts", {}, "getAllContacts"},
        {"getAllGroups", {}, "getAllGroups"},
        {"getAllChats", {}, "getAllChats"},
        {"getUnreadMessages", {"True", "True", "True"}, "getUnreadMessages"},
        {"getBatteryLevel", {}, "getBatteryLevel"},
        {"getMyNumber", {}, "getMyNumber"},
        {"isConnected", {}, "GetCheckIsConnected"},
        {"mvffg", {picture}, "GetProfilePicThumb"},
        {"isValidNumber", {ana}, "queryExists"},
        {"checkNumberStatus", {ana}, "NewCheckIsValidNumber"},
        {"sendSeen", {ana}, "sendSeen"},
        {"markUnRead", {ana}, "markUnRead"},
        {"sendMessageToID", {ana, "Oi"}, "sendMessageToID"},
        {"getDelivered", {}, "getIsDelivered"},
        {"sendImage", {"data:image/png;base64,iVBORw0KGgo=", ana, "a.png", "legenda"}, "sendImage"},
        {"sendLinkWithAutoPreview",
         {ana, "https://example.org", "veja"},
         "sendLinkWithAutoPreview"},
        {"sendLocation",
         {ana,
          QJsonObject{
              {"lat", "-23.5"}, {"lng", "-46.6"}, {"name", "Sé"}, {"address", "Praça da Sé"}}},
         "sendLocation"},
        {"sendContact", {ana, bruno}, "sendContact"},
        {"sendButtons",
         {ana, "Título", QJsonArray{QJsonObject{{"id", "1"}, {"text", "Sim"}}}, "rodapé"},
         "sendMessageToID"},
        {"sendOptions",
         {ana, "T1", "", "T2", "Abrir", QJsonArray{QJsonObject{{"title", "S"}}}},
         "sendMessageToID"},
        {"sendPool",
         {group, "Enquete", QJsonObject{{"options", QJsonArray{"a", "b"}}}},
         "sendPool"},
        {"createGroup", {"Novo", bruno}, "createGroup"},
        {"addParticipant", {group, "5521922220003"}, "addParticipant"},
        {"promoteParticipant", {group, "5521922220003@c.us"}, "promoteParticipant"},
        {"demoteParticipant", {group, "5521922220003@c.us"}, "demoteParticipant"},
        {"removeParticipant", {group, "5521922220003@c.us"}, "removeParticipant"},
        {"getGroupParticipantIDs", {group}, "getAllGroupContacts"},
        {"getGroupAdmins", {group}, "getAllGroupAdmins"},
        {"getGroupInviteLink", {group}, "getGroupInviteLink"},
        {"revokeGroupInviteLink", {group}, "revokeGroupInviteLink"},
        {"joinGroupViaLink", {"https://chat.whatsapp.com/OutroGrupo"}, "joinGroupViaLink"},
        {"setMyName", {"Novo nome"}, "setMyName"},
        {"setMyStatus", {"Ocupado"}, "setMyStatus"},
        {"getStatus", {ana}, "GetStatusMessage"},
        {"clearChat", {ana}, "clearChat"},
        {"getMe", {}, "GetMe"},
        {"startMonitor", {3}, "getUnreadMessages"},
        {"stopMonitor", {}, {}},
        {"isLoggedIn", {}, {}},
        {"SetConsoleMessage", {"GetCheckIsValidNumber", "{}"}, "GetCheckIsValidNumber"},
        // Last, once the sends to these chats have gone (a send finds its chat first).
        {"leaveGroup", {group}, "leaveGroup"},
        {"deleteConversation", {ana}, "deleteConversation"},
    };
    sim.clearCalls();
    const int from = sim.consoleLines().size();
    for (const Case &c : cases) {
        if (c.fn == "leaveGroup")
            ASSERT_TRUE(sim.waitFor([&] { return sim.calls("sendPool").size() == 1; }));
        sim.invoke(c.fn, c.args);
    }
    const auto seen = [&](const QString &name) {
        if (!sim.calls(name).empty())
            return true;
        const QStringList lines = sim.consoleLines().mid(from);
        return std::any_of(lines.begin(), lines.end(), [&](const QString &line) {
            return line.startsWith(R"({"name":")" + name + '"');
        });
    };
    for (const Case &c : cases) {
        if (!c.seen.isEmpty())
            EXPECT_TRUE(sim.waitFor([&] { return seen(c.seen); })) << c.fn.toStdString();
    }
    EXPECT_EQ(sim.calls("sendImage").at(0).args,
              QJsonArray({"data:image/png;base64,iVBORw0KGgo=", ana, "a.png", "legenda"}));
    EXPECT_EQ(sim.calls("sendLocation").at(0).args,
              QJsonArray({ana, QJsonObject{{"lat", -23.5},
                                           {"lng", -46.6},
                                           {"name", "Sé"},
                                           {"address", "Praça da Sé"}}}));
    EXPECT_EQ(sim.calls("sendContact").at(0).args, QJsonArray({ana, bruno}));
    EXPECT_EQ(sim.calls("sendPool").at(0).args,
              QJsonArray({group, "Enquete", QJsonArray{"a", "b"}}));
    EXPECT_EQ(sim.calls("joinGroupViaLink").at(0).args, QJsonArray({"OutroGrupo"}));
    EXPECT_EQ(sim.calls("sendMessageToID").size(), 3u) << "a text, the buttons, the list";
    // No call failed inside the page script.
    for (const QString &line : sim.consoleLines())
        EXPECT_FALSE(line.contains("PageScriptError")) << line.toStdString();
}

// A page whose send action is gone: the self-check names it, sending answers PageScriptError
// naming the binding, and the rest of the script keeps working.
TEST_F(PageSimulatorBrowser, ARemovedBindingIsReportedAndNothingElseBreaks)
{
    sim.removeBinding("WAWebSendTextMsgChatAction");
    openLoggedIn();
    const QJsonValue check = innerResult(sim.waitForConsole(kSelfCheck));
    EXPECT_EQ(check["missing"].toArray(), QJsonArray({"SendText"}));
    EXPECT_TRUE(check["found"].toArray().contains("Chat"));
    EXPECT_EQ(check["version"], "2.3000.0-simulador");

    const QString failure = ask("sendMessageToID", {"5511911110001@c.us", "Oi"});
    const QJsonValue reason = innerResult(failure);
    EXPECT_TRUE(failure.startsWith(R"({"name":"PageScriptError",)")) << failure.toStdString();
    EXPECT_EQ(reason["function"], "sendMessageToID");
    EXPECT_TRUE(reason["reason"].toString().contains("SendText")) << failure.toStdString();
    EXPECT_TRUE(sim.calls("sendMessageToID").empty());
    EXPECT_EQ(ask("getMyNumber"),
              R"({"name":"getMyNumber","result":"{\"result\":\"5511987654321@c.us\"}"})");
}

// The phone removes this device: the script says so at once, before the page reloads to its
// QR screen.
TEST_F(PageSimulatorBrowser, ALogoutFromThePhoneIsReportedAtOnce)
{
    openLoggedIn();
    const int from = sim.consoleLines().size();
    sim.logout();
    EXPECT_EQ(sim.waitForConsole("OnChangeConnect", from),
              R"({"name":"OnChangeConnect","result":"{\"result\":false}"})");
    EXPECT_TRUE(sim.waitFor([&] { return sim.view() == "qr" && !sim.qrToken().isEmpty(); }));
}

// Link with phone number: the page asks for a code, the phone takes only that code, and the
// page logs in as after a scan.
TEST_F(PageSimulatorBrowser, APairingCodeThePhoneTakesLogsIn)
{
    sim.setAutoInject(true);
    openPage();
    ASSERT_TRUE(sim.waitForView("qr"));
    ASSERT_FALSE(sim.waitForConsole(kSelfCheck).isEmpty());
    const QString line = ask("requestPairingCode", {"5511987654321"});
    const QString code = innerResult(line).toString();
    EXPECT_TRUE(QRegularExpression("^[0-9A-Z]{8}$").match(code).hasMatch()) << line.toStdString();
    EXPECT_EQ(sim.pairingCode(), code);
    EXPECT_FALSE(sim.pair("WRONG123"));
    const int titles = sim.titles().size();
    ASSERT_TRUE(sim.pair(code));
    ASSERT_TRUE(sim.waitForView("app"));
    EXPECT_GE(sim.titles().size(), titles + 4);
    EXPECT_FALSE(sim.pair(code)) << "a code is used once";
    EXPECT_EQ(ask("getMyNumber"),
              R"({"name":"getMyNumber","result":"{\"result\":\"5511987654321@c.us\"}"})");
}

TEST_F(PageSimulatorBrowser, UnpromptedAnswers)
{
    // What the phone got while the page showed the code arrives after the login.
    openLoggedIn([this] { sim.pushUnread("5511911110001@c.us", "Chegou antes do login"); });
    const QString none = R"({"name":"getUnreadMessages","result":"{\"result\":[]}"})";
    const QString bruno = "5511911110002@c.us";
    sim.invoke("startMonitor", {1});
    EXPECT_FALSE(sim.waitForConsole("Chegou antes do login").isEmpty());
    ASSERT_EQ(sim.waitForConsole(none), none); // the monitor ticks

    // A new message is reported once, with its chat.
    int from = sim.consoleLines().size();
    sim.pushUnread(bruno, "Oi, tudo bem?");
    const QString line = sim.waitForConsole("Oi, tudo bem?", from);
    const QJsonObject outer = QJsonDocument::fromJson(line.toUtf8()).object();
    EXPECT_EQ(outer["name"], "getUnreadMessages");
    const QJsonValue chats =
        QJsonDocument::fromJson(outer["result"].toString().toUtf8()).object()["result"];
    ASSERT_EQ(chats.toArray().size(), 1);
    EXPECT_EQ(chats[0]["id"], bruno);
    EXPECT_EQ(chats[0]["kind"], "chat");
    EXPECT_EQ(chats[0]["messages"][0]["body"], "Oi, tudo bem?");
    EXPECT_EQ(chats[0]["messages"][0]["fromMe"], false);
    EXPECT_EQ(chats[0]["messages"][0]["sender"]["id"], bruno);
    from = sim.consoleLines().size();
    ASSERT_FALSE(sim.waitForConsole(none, from).isEmpty()); // the next tick has nothing new
    EXPECT_EQ(sim.consoleLines().filter("Oi, tudo bem?").size(), 1);

    // Asked for, it stays unread until the gateway marks the chat read.
    sim.invoke("stopMonitor");
    EXPECT_TRUE(ask("getUnreadMessages", {"True", "True", "True"}).contains("Oi, tudo bem?"));
    sim.invoke("sendSeen", {bruno});
    sim.invoke("sendSeen", {"5511911110001@c.us"});
    EXPECT_EQ(ask("getUnreadMessages", {"True", "True", "True"}), none);

    // The phone's connection and calls come without being asked for.
    from = sim.consoleLines().size();
    sim.pushDisconnect();
    EXPECT_EQ(sim.waitForConsole("OnChangeConnect", from),
              R"({"name":"OnChangeConnect","result":"{\"result\":false}"})");
    sim.pushIncomingCall("5511911110001");
    EXPECT_EQ(sim.waitForConsole("GetIncomingCall", from),
              R"({"name":"GetIncomingCall","result":"{\"result\":\"5511911110001@c.us\"}"})");
}

} // namespace
