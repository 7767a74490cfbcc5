// The command catalogue as the console runs it: exact script texts, escaping, the placeholder
// cascade, guards, paths and pending flags. No browser: the console drives a recording one.

#include "browser/ConsoleTestSupport.h"
#include "browser/console/TCEFConfig.h"
#include "support/QStringPrinter.h"

#include "util/EngineError.h"
#include "util/TEngineTexts.h"
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace console_test;
using Path = WapiCatalogue::Path;

namespace {

class ConsoleCatalogueTest : public ::testing::Test
{
protected:
    ConsoleCatalogueTest()
    {
        auto recording = std::make_unique<RecordingBrowser>();
        browser = recording.get();
        console = new TFrmConsole(nullptr, std::move(recording));
        owner.engine = false;
        owner.attach(*console);
    }
    ~ConsoleCatalogueTest() override { delete console.data(); }

    void connect()
    {
        console->Connect();
        drainEvents();
        browser->runs.clear();
    }

    // What one operation ran: (direct scripts, scripts that ran only after the event loop).
    std::pair<QStringList, QStringList> ranBy(const std::function<void(TFrmConsole &)> &op)
    {
        browser->runs.clear();
        op(*console);
        const QStringList direct = browser->takeScripts();
        drainEvents();
        return {direct, browser->takeScripts()};
    }

    OwnerStub owner;
    RecordingBrowser *browser = nullptr;
    QPointer<TFrmConsole> console;
};

struct Case
{
    const char *name;
    std::function<void(TFrmConsole &)> op;
    QString script;
    Path path;
};

// Every operation with plain arguments: its exact text and how it is run.
const std::vector<Case> &catalogue()
{
    static const std::vector<Case> cases{
        {"GetAllContacts", [](TFrmConsole &c) { c.GetAllContacts(false); },
         "window.WAPI.getAllContacts();", Path::Deferred},
        {"GetAllGroups", [](TFrmConsole &c) { c.GetAllGroups(false); },
         "window.WAPI.getAllGroups();", Path::Deferred},
        {"GetAllChats", [](TFrmConsole &c) { c.GetAllChats(); }, "window.WAPI.getAllChats();",
         Path::Deferred},
        {"GetUnreadMessages", [](TFrmConsole &c) { c.GetUnreadMessages(); },
         "window.WAPI.getUnreadMessages(includeMe=\"True\", includeNotifications=\"True\", "
         "use_unread_count=\"True\");",
         Path::Deferred},
        {"GetBatteryLevel", [](TFrmConsole &c) { c.GetBatteryLevel(); },
         "window.WAPI.getBatteryLevel();", Path::Deferred},
        {"GetMyNumber", [](TFrmConsole &c) { c.GetMyNumber(); }, "getMyNumber();", Path::Deferred},
        {"CheckDelivered", [](TFrmConsole &c) { c.CheckDelivered(); },
         "window.WAPI.getDelivered();", Path::Deferred},
        {"CheckIsConnected", [](TFrmConsole &c) { c.CheckIsConnected(); },
         "window.WAPI.isConnected();", Path::Deferred},
        {"CheckLoggedIn", [](TFrmConsole &c) { c.CheckLoggedIn(); }, "WAPI.isLoggedIn();",
         Path::Deferred},
        {"GetProfilePicThumbURL",
         [](TFrmConsole &c) { c.GetProfilePicThumbURL("https://pps.example/p.jpg"); },
         "window.WAPI.mvffg(\"https://pps.example/p.jpg\");", Path::Deferred},
        {"CheckIsValidNumber", [](TFrmConsole &c) { c.CheckIsValidNumber("5511988887777@c.us"); },
         "window.WAPI.isValidNumber(\"5511988887777@c.us\").then(result => "
         "SetConsoleMessage(\"GetCheckIsValidNumber\", JSON.stringify(result))).catch(error => "
         "SetConsoleMessage(\"GetCheckIsValidNumber\", JSON.stringify(error)));",
         Path::Deferred},
        {"NewCheckIsValidNumber",
         [](TFrmConsole &c) { c.NewCheckIsValidNumber("5511988887777@c.us"); },
         "window.WAPI.checkNumberStatus(\"5511988887777@c.us\");", Path::Deferred},
        {"CaptureQrCodeWeb", [](TFrmConsole &c) { c.CaptureQrCodeWeb(); },
         "try {let AQrCode = "
         "document.getElementsByTagName(\"canvas\")[0].toDataURL(\"image/png\");console.log(JSON."
         "stringify({\"name\":\"getQrCodeWEB\",\"result\":{AQrCode}}));}catch(e){console.log("
         "\"carregando qrcode...\")}",
         Path::Deferred},
        {"CaptureQrCodeForm", [](TFrmConsole &c) { c.CaptureQrCodeForm(); },
         "try {let AQrCode = "
         "document.getElementsByTagName(\"canvas\")[0].toDataURL(\"image/png\");console.log(JSON."
         "stringify({\"name\":\"getQrCode\",\"result\":{AQrCode}}));}catch(e){console.log("
         "\"Carregando qrcode web\")}",
         Path::Deferred},
        {"ReadMessages", [](TFrmConsole &c) { c.ReadMessages("55@c.us"); },
         "window.WAPI.sendSeen(\"55@c.us\")", Path::Deferred},
        {"DeleteMessages", [](TFrmConsole &c) { c.DeleteMessages("55@c.us"); },
         "window.WAPI.deleteConversation(\"55@c.us\")", Path::Deferred},
        {"MarkUnread", [](TFrmConsole &c) { c.MarkUnread("55@c.us"); },
         "window.WAPI.markUnRead(\"55@c.us\")", Path::Deferred},
        {"Send", [](TFrmConsole &c) { c.Send("55@c.us", "oi"); },
         "window.WAPI.sendMessageToID(\"55@c.us\",\"oi\")", Path::Direct},
        {"SendBase64",
         [](TFrmConsole &c) { c.SendBase64("QUJD", "55@c.us", "foto.png", "legenda"); },
         "window.WAPI.sendImage(\"QUJD\",\"55@c.us\", \"foto.png\", \"legenda\")", Path::Direct},
        {"SendLinkPreview",
         [](TFrmConsole &c) { c.SendLinkPreview("55@c.us", "https://x.example", "veja"); },
         "window.WAPI.sendLinkWithAutoPreview(\"55@c.us\", \"https://x.example\", \"veja\")",
         Path::Direct},
        {"SendLocation",
         [](TFrmConsole &c) { c.SendLocation("55@c.us", "-23.5", "-46.6", "Casa", "Rua A, 1"); },
         "window.WAPI.sendLocation(\"55@c.us\",{lat:\"-23.5\",lng:\"-46.6\",name:\"Casa\","
         "address:\"Rua A, 1\",});",
         Path::Direct},
        {"SendContact", [](TFrmConsole &c) { c.SendContact("55@c.us", "66@c.us", "ignored"); },
         "window.WAPI.sendContact(\"55@c.us\", \"66@c.us\")", Path::Direct},
        {"SendButtons",
         [](TFrmConsole &c) {
             c.SendButtons("55@c.us", "Escolha", "[{\"id\":\"1\",\"text\":\"Sim\"}]", "rodape",
                           "etapa ignorada");
         },
         "window.WAPI.sendButtons(\"55@c.us\",\"Escolha\",[{\"id\":\"1\",\"text\":\"Sim\"}],"
         "\"rodape\")",
         Path::Direct},
        {"SendButtonList",
         [](TFrmConsole &c) {
             c.SendButtonList("55@c.us", "T1", "T2", "Abrir", "[{\"title\":\"A\"}]", "x");
         },
         "window.WAPI.sendOptions(\"55@c.us\",\"T1\",\"\",\"T2\",\"Abrir\",[{\"title\":\"A\"}])",
         Path::Direct},
        {"SendPool",
         [](TFrmConsole &c) { c.SendPool("77@g.us", "Enquete", "{\"options\":[\"a\"]}"); },
         "window.WAPI.sendPool(\"77@g.us\",\"Enquete\", {\"options\":[\"a\"]})", Path::Direct},
        {"CreateGroup", [](TFrmConsole &c) { c.CreateGroup("Time", "5511@c.us"); },
         "window.WAPI.createGroup(\"Time\", \"5511@c.us\");setTimeout(function(){ "
         "window.WAPI.getAllGroups(); }, 3000);",
         Path::Direct},
        {"GroupAddParticipant", [](TFrmConsole &c) { c.GroupAddParticipant("77@g.us", "5511"); },
         "window.WAPI.addParticipant(\"77@g.us\", \"5511\");setTimeout(function(){ "
         "window.WAPI.getGroupParticipantIDs(\"77@g.us\"); }, 3000);",
         Path::Direct},
        {"GroupRemoveParticipant",
         [](TFrmConsole &c) { c.GroupRemoveParticipant("77@g.us", "5511"); },
         "window.WAPI.removeParticipant(\"77@g.us\", \"5511\");setTimeout(function(){ "
         "window.WAPI.getGroupParticipantIDs(\"77@g.us\"); }, 3000);",
         Path::Direct},
        {"GroupPromoteParticipant",
         [](TFrmConsole &c) { c.GroupPromoteParticipant("77@g.us", "5511"); },
         "window.WAPI.promoteParticipant(\"77@g.us\", \"5511\");setTimeout(function(){ "
         "window.WAPI.getGroupAdmins(\"77@g.us\"); }, 3000);",
         Path::Direct},
        {"GroupDemoteParticipant",
         [](TFrmConsole &c) { c.GroupDemoteParticipant("77@g.us", "5511"); },
         "window.WAPI.demoteParticipant(\"77@g.us\", \"5511\");setTimeout(function(){ "
         "window.WAPI.getGroupAdmins(\"77@g.us\"); }, 3000);",
         Path::Direct},
        {"GroupLeave", [](TFrmConsole &c) { c.GroupLeave("77@g.us"); },
         "window.WAPI.leaveGroup(\"77@g.us\");", Path::Direct},
        {"GroupDelete", [](TFrmConsole &c) { c.GroupDelete("77@g.us"); },
         "window.WAPI.deleteConversation(\"77@g.us\");setTimeout(function(){ "
         "window.WAPI.getAllGroups(); }, 3000);",
         Path::Direct},
        {"GroupJoinViaLink",
         [](TFrmConsole &c) { c.GroupJoinViaLink("https://chat.whatsapp.com/AbC"); },
         "window.WAPI.joinGroupViaLink(\"https://chat.whatsapp.com/AbC\");setTimeout(function(){ "
         "window.WAPI.getAllGroups(); }, 3000);",
         Path::Direct},
        {"listGroupContacts", [](TFrmConsole &c) { c.listGroupContacts("77@g.us"); },
         "window.WAPI.getGroupParticipantIDs(\"77@g.us\");", Path::Direct},
        {"listGroupAdmins", [](TFrmConsole &c) { c.listGroupAdmins("77@g.us"); },
         "window.WAPI.getGroupAdmins(\"77@g.us\");", Path::Direct},
        {"getGroupInviteLink", [](TFrmConsole &c) { c.getGroupInviteLink("77@g.us"); },
         "window.WAPI.getGroupInviteLink(\"77@g.us\");", Path::Direct},
        {"revokeGroupInviteLink", [](TFrmConsole &c) { c.revokeGroupInviteLink("77@g.us"); },
         "window.WAPI.revokeGroupInviteLink(\"77@g.us\");", Path::Direct},
        {"setNewName", [](TFrmConsole &c) { c.setNewName("Ana"); },
         "window.WAPI.setMyName(\"Ana\");", Path::Direct},
        {"setNewStatus", [](TFrmConsole &c) { c.setNewStatus("Ocupada"); },
         "window.WAPI.setMyStatus(\"Ocupada\");", Path::Direct},
        {"getStatus", [](TFrmConsole &c) { c.getStatus("55@c.us"); },
         "window.WAPI.getStatus(\"55@c.us\");", Path::Direct},
        {"CleanChat", [](TFrmConsole &c) { c.CleanChat("55@c.us"); },
         "window.WAPI.clearChat(\"55@c.us\");", Path::Direct},
        {"fGetMe", [](TFrmConsole &c) { c.fGetMe(); }, "window.WAPI.getMe();", Path::Direct},
        {"Logout", [](TFrmConsole &c) { c.Logout(); }, "localStorage.clear(); location.reload();",
         Path::Direct},
        {"StartMonitor", [](TFrmConsole &c) { c.StartMonitor(7); },
         "startMonitor(intervalSeconds=7)", Path::Now},
        {"StopMonitor", [](TFrmConsole &c) { c.StopMonitor(); }, "stopMonitor();", Path::Direct},
        {"consoleClear", [](TFrmConsole &c) { c.consoleClear(); }, "console.clear();",
         Path::Direct},
    };
    return cases;
}

bool guarded(const char *name)
{
    static const QStringList names{"CheckIsValidNumber",
                                   "NewCheckIsValidNumber",
                                   "Send",
                                   "SendBase64",
                                   "SendLinkPreview",
                                   "SendLocation",
                                   "SendContact",
                                   "SendButtons",
                                   "SendButtonList",
                                   "CreateGroup",
                                   "GroupAddParticipant",
                                   "GroupRemoveParticipant",
                                   "GroupPromoteParticipant",
                                   "GroupDemoteParticipant",
                                   "GroupLeave",
                                   "GroupDelete",
                                   "GroupJoinViaLink"};
    return names.contains(QString::fromLatin1(name));
}

} // namespace

TEST_F(ConsoleCatalogueTest, EveryOperationRunsItsExactTextByItsPath)
{
    connect();
    for (const Case &c : catalogue()) {
        SCOPED_TRACE(c.name);
        const auto [direct, later] = ranBy(c.op);
        const QStringList expected{c.script};
        if (c.path == Path::Deferred) {
            EXPECT_TRUE(direct.isEmpty()) << "ran before the operation returned";
            EXPECT_EQ(later, expected);
        } else {
            EXPECT_EQ(direct, expected);
            EXPECT_TRUE(later.isEmpty());
        }
        for (const auto &run : browser->runs)
            EXPECT_EQ(run.url, "about:blank");
    }
}

TEST_F(ConsoleCatalogueTest, NotConnectedRefusesEveryScriptButTheMonitorStart)
{
    const QString notConnected = EngineText(TXT_NOT_CONNECTED_SERVER);
    for (const Case &c : catalogue()) {
        SCOPED_TRACE(c.name);
        browser->runs.clear();
        if (c.path == Path::Now) {
            c.op(*console); // runs without any check
            EXPECT_EQ(browser->runs.size(), 1u);
            continue;
        }
        try {
            c.op(*console);
            ADD_FAILURE() << "no failure";
        } catch (const EngineError &e) {
            EXPECT_EQ(e.text(), notConnected);
        }
        drainEvents();
        EXPECT_TRUE(browser->runs.empty());
    }
    // Guarded operations fail before their text is built, so their flags are untouched; the
    // two flagged requests are unguarded and flag first.
    EXPECT_TRUE(console->GettingContact());
    EXPECT_TRUE(console->GettingChats());
}

// The runtime's error state is process-wide and final, so this runs in a child process.
TEST_F(ConsoleCatalogueTest, InTheRuntimeErrorStateOnlyGuardedOperationsStillFail)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            GlobalCEFApp->SetError();
            console->Connect(); // does nothing
            int wrong = browser->creates;
            for (const Case &c : catalogue()) {
                if (c.path == Path::Now)
                    continue;
                bool failed = false;
                try {
                    c.op(*console);
                } catch (const EngineError &) {
                    failed = true;
                }
                drainEvents();
                wrong += failed != guarded(c.name) || !browser->runs.empty();
                if (failed != guarded(c.name))
                    fprintf(stderr, "%s\n", c.name);
            }
            std::exit(wrong);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST_F(ConsoleCatalogueTest, EscapingKeepsEveryValueInsideItsString)
{
    connect();
    struct Escape
    {
        const char *what;
        QString number, body, expected;
    };
    const std::vector<Escape> cases{
        {"trim, CR LF, quotes", "  5511@c.us \t", "Olá \"mundo\"\r\nfim",
         R"(window.WAPI.sendMessageToID("5511@c.us","Olá \"mundo\"\nfim"))"},
        {"lone line feed, inner backslash", "55@c.us", "a\nb\\c",
         R"(window.WAPI.sendMessageToID("55@c.us","a \nb\\c"))"},
        {"a typed backslash-r is text", "55@c.us", "C:\\reports\\r",
         R"(window.WAPI.sendMessageToID("55@c.us","C:\\reports\\r"))"},
        {"trailing backslash cannot eat the closing quote", "55@c.us", "fim\\",
         R"(window.WAPI.sendMessageToID("55@c.us","fim\\"))"},
        {"script end tag is plain text in an evaluated script", "55@c.us", "</script><b>x",
         R"(window.WAPI.sendMessageToID("55@c.us","</script><b>x"))"},
        {"control characters at the ends are trimmed",
         QString("\x01"
                 "55@c.us\x7f"),
         "x", R"(window.WAPI.sendMessageToID("55@c.us","x"))"},
    };
    for (const Escape &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(ranBy([&](TFrmConsole &con) { con.Send(c.number, c.body); }).first,
                  QStringList{c.expected});
    }
}

// Defence in depth behind the REST and engine checks: a chat id that could end its string or
// change the script is never put into a template, escaped or not; the call fails with
// "Número inválido" and nothing runs. Ids the page and the REST events use still go in.
TEST_F(ConsoleCatalogueTest, ChatIdsThatCouldChangeTheScriptAreNeverBuilt)
{
    connect();
    const QString injected = R"(5511912345678"]);WAPI.sendSeen("PWNED12@c.us");//@c.us)";
    struct Row
    {
        const char *what;
        std::function<void(TFrmConsole &)> op;
    };
    const std::vector<Row> refused{
        {"quote", [&](TFrmConsole &c) { c.Send(injected, "x"); }},
        {"backslash", [](TFrmConsole &c) { c.Send("55\\@c.us", "x"); }},
        {"inner blank", [](TFrmConsole &c) { c.Send("55 11@c.us", "x"); }},
        {"line break", [](TFrmConsole &c) { c.Send("55\n11@c.us", "x"); }},
        {"non-ASCII digit", [](TFrmConsole &c) { c.Send(QString::fromUtf8("５５@c.us"), "x"); }},
        {"too long", [](TFrmConsole &c) { c.Send(QString(200, '1') + "@c.us", "x"); }},
        {"empty", [](TFrmConsole &c) { c.Send("", "x"); }},
        {"file", [&](TFrmConsole &c) { c.SendBase64("QUJD", injected, "a.png", "x"); }},
        {"seen", [](TFrmConsole &c) { c.ReadMessages("55@c.us\");x(\""); }},
        {"contact destination", [](TFrmConsole &c) { c.SendContact("55'@c.us", "66@c.us"); }},
    };
    for (const Row &row : refused) {
        SCOPED_TRACE(row.what);
        try {
            ranBy(row.op);
            ADD_FAILURE() << "built";
        } catch (const EngineError &e) {
            EXPECT_EQ(e.text(), QString::fromUtf8("Número inválido"));
        }
        drainEvents();
        EXPECT_TRUE(browser->takeScripts().isEmpty());
    }
    for (const QString &id :
         QStringList{"5511912345678@c.us", "5511912345678-1500000000@g.us",
                     "120363012345678901@g.us", "status@broadcast", "12345:6@lid"}) {
        SCOPED_TRACE(id.toStdString());
        EXPECT_EQ(ranBy([&](TFrmConsole &c) { c.Send(id, "x"); }).first,
                  QStringList{"window.WAPI.sendMessageToID(\"" + id + "\",\"x\")"});
    }
}

TEST_F(ConsoleCatalogueTest, BareValuesOfOtherOperationsAreEscapedRawOnesAreNot)
{
    connect();
    auto one = [&](const std::function<void(TFrmConsole &)> &op) {
        const auto [direct, later] = ranBy(op);
        return (direct + later).join("|");
    };
    EXPECT_EQ(
        one([](TFrmConsole &c) { c.SendLocation("55@c.us", "1\"", "2\\", "N", "A"); }),
        R"(window.WAPI.sendLocation("55@c.us",{lat:"1\"",lng:"2\\",name:"N",address:"A",});)");
    EXPECT_EQ(one([](TFrmConsole &c) { c.GroupLeave("77\"@g.us"); }),
              R"(window.WAPI.leaveGroup("77\"@g.us");)");
    EXPECT_EQ(one([](TFrmConsole &c) { c.SendButtons("55@c.us", "T", "[\"a\"]", "rod\"ape"); }),
              R"(window.WAPI.sendButtons("55@c.us","T",["a"],"rod\"ape"))");
    EXPECT_EQ(one([](TFrmConsole &c) { c.GetProfilePicThumbURL("https://x/\"a\""); }),
              R"(window.WAPI.mvffg("https://x/\"a\"");)");
}

TEST_F(ConsoleCatalogueTest, LaterPlaceholdersInsideEarlierValuesAreFilledInAnyCase)
{
    connect();
    auto direct = [&](const std::function<void(TFrmConsole &)> &op) {
        return ranBy(op).first.join("|");
    };
    // The body comes before the image data, so it receives the data as well.
    EXPECT_EQ(
        direct([](TFrmConsole &c) {
            c.SendBase64("QUJD\r\nREVG\n", "55@c.us", "C:\\fotos\\dia/foto.png",
                         "veja <#MSG_BASE64#> e <#msg_base64#>");
        }),
        R"(window.WAPI.sendImage("QUJDREVG","55@c.us", "foto.png", "veja QUJDREVG e QUJDREVG"))");
    // A raw value landing inside a string is escaped there, so it cannot end the string.
    EXPECT_EQ(direct([](TFrmConsole &c) {
                  c.SendButtons("55@c.us", "<#MSG_BUTTONS#>", "[{\"id\":\"1\"}]", "f");
              }),
              R"(window.WAPI.sendButtons("55@c.us","[{\"id\":\"1\"}]",[{"id":"1"}],"f"))");
    // An earlier placeholder inside a later value stays as it is: replacements run in order.
    EXPECT_EQ(direct([](TFrmConsole &c) { c.Send("55@c.us", "<#MSG_PHONE#>"); }),
              R"(window.WAPI.sendMessageToID("55@c.us","<#MSG_PHONE#>"))");
}

// The image data goes to the page in pieces where it can stand in its string as it is; the page
// gets the same call either way. A value that needs escaping takes the whole-text road (a
// backslash before a placeholder is doubled by the escaping, so it escapes nothing).
TEST_F(ConsoleCatalogueTest, ImageDataIsStreamedWhereItNeedsNoEscapingAndTheTextStaysTheSame)
{
    connect();
    QTemporaryDir files;
    const QString photo = files.filePath("foto.png");
    QFile file(photo);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray("\x01\x02\x03\x04", 4));
    file.close();
    struct Case
    {
        const char *name;
        std::function<void(TFrmConsole &)> op;
        QString script;
        bool streamed;
    };
    const std::vector<Case> cases = {
        {"plain data", [](TFrmConsole &c) { c.SendBase64(" QUJD\r\nREVG\n", "55@c.us", "a", "b"); },
         R"(window.WAPI.sendImage("QUJDREVG","55@c.us", "a", "b"))", true},
        {"data holding a quote",
         [](TFrmConsole &c) { c.SendBase64("QU\"JD", "55@c.us", "a", "b"); },
         R"(window.WAPI.sendImage("QU\"JD","55@c.us", "a", "b"))", false},
        {"placeholder in the caption",
         [](TFrmConsole &c) { c.SendBase64("QUJD", "55@c.us", "a", "x <#MSG_BASE64#>"); },
         R"(window.WAPI.sendImage("QUJD","55@c.us", "a", "x QUJD"))", true},
        {"placeholder behind a backslash",
         [](TFrmConsole &c) { c.SendBase64("QUJD", "55@c.us", "a", "x\\<#MSG_BASE64#>"); },
         R"(window.WAPI.sendImage("QUJD","55@c.us", "a", "x\\QUJD"))", true},
        {"a file",
         [&](TFrmConsole &c) {
             c.SendBase64(TStreamedValue::fromFile(photo, "data:image/png;base64,"), "55@c.us",
                          "/p/foto.png", "");
         },
         R"(window.WAPI.sendImage("data:image/png;base64,AQIDBA==","55@c.us", "foto.png", ""))",
         true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const int before = browser->streamedRuns;
        EXPECT_EQ(ranBy(c.op).first, QStringList{c.script});
        EXPECT_EQ(browser->streamedRuns - before, c.streamed ? 1 : 0);
    }
    // A file read only when its send runs may be gone by then: that send fails there.
    file.remove();
    const auto [direct, later] = ranBy([&](TFrmConsole &c) {
        EXPECT_THROW(c.SendBase64(TStreamedValue::fromFile(photo, "data:image/png;base64,"),
                                  "55@c.us", "foto.png", ""),
                     EngineError);
    });
    EXPECT_TRUE(direct.isEmpty() && later.isEmpty()) << direct.join("|").toStdString();
}

TEST_F(ConsoleCatalogueTest, PendingFlagsHoldRepeatedRequestsUntilCleared)
{
    connect();
    EXPECT_EQ(ranBy([](TFrmConsole &c) {
                  c.GetAllContacts(false);
                  c.GetAllContacts(false);
                  c.GetAllChats();
                  c.GetAllChats();
                  c.GetAllGroups(false);
                  c.GetAllGroups(false);
              }).second.size(),
              4);
    EXPECT_TRUE(console->GettingContact());

    // The initialization step clears the contact flag and runs nothing in the page.
    const auto [direct, later] = ranBy([](TFrmConsole &c) {
        c.GetAllContacts(true);
        c.GetAllGroups(true);
    });
    EXPECT_TRUE(direct.isEmpty() && later.isEmpty());
    EXPECT_EQ(owner.count(Th_Initialized), 2);
    EXPECT_FALSE(console->GettingContact());
    EXPECT_EQ(ranBy([](TFrmConsole &c) { c.GetAllContacts(false); }).second.size(), 1);
    // The chat flag stays until a non-empty chat list arrives.
    EXPECT_TRUE(ranBy([](TFrmConsole &c) { c.GetAllChats(); }).second.isEmpty());
    browser->line(R"({"name":"getAllChats","result":"{\"result\":[{\"id\":\"55@c.us\"}]}"})");
    EXPECT_FALSE(console->GettingChats());
    EXPECT_EQ(ranBy([](TFrmConsole &c) { c.GetAllChats(); }).second.size(), 1);
}

TEST_F(ConsoleCatalogueTest, DeferredScriptsNeedTheConsoleAndItsBrowserWhenTheyRun)
{
    connect();
    console->ReadMessagesAndDelete("55@c.us");
    EXPECT_TRUE(browser->runs.empty());
    drainEvents();
    EXPECT_EQ(browser->scripts(), (QStringList{R"(window.WAPI.sendSeen("55@c.us"))",
                                               R"(window.WAPI.deleteConversation("55@c.us"))"}));

    browser->runs.clear();
    console->GetMyNumber();
    browser->closed = true; // the browser went away before the task ran
    drainEvents();
    EXPECT_TRUE(browser->runs.empty());

    browser->closed = false;
    console->GetMyNumber();
    delete console.data(); // and here the console itself
    drainEvents();
    EXPECT_TRUE(console.isNull());
}
