// The console end to end: real Chromium (headless) on the offline WhatsApp Web simulator, with a
// minimal engine as owner. Each test starts as few browsers as it can; waits are on conditions.

#include "browser/ConsoleTestSupport.h"
#include "browser/console/TCEFConfig.h"
#include "browser/console/TChromiumConsoleBrowser.h"
#include "browser/console/TNetworkSettingsView.h"
#include "browser/devtools/ChromiumBrowser.h"
#include "browser/devtools/ChromiumProcess.h"
#include "browser/devtools/DevToolsPage.h"
#include "browser/devtools/ProcessTable.h"
#include "support/PageSimulator.h"
#include "support/QStringPrinter.h"
#include "support/TestConstants.h"
#include "support/TestFolder.h"
#include "util/IniStore.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <gtest/gtest.h>
#include <optional>
#include <signal.h>

using namespace console_test;

namespace {

struct Seen
{
    qint64 pid;
    qint64 startTime;
};

QList<Seen> snapshot(const QList<qint64> &pids)
{
    QList<Seen> out;
    for (qint64 pid : pids)
        if (const auto entry = ProcessTable::entry(pid))
            out.push_back({pid, entry->startTime});
    return out;
}

int alive(const QList<Seen> &seen)
{
    int n = 0;
    for (const Seen &s : seen)
        n += ProcessTable::isAlive(s.pid, s.startTime) ? 1 : 0;
    return n;
}

// The renderers among the browser's processes (the page's one among them).
QList<qint64> renderers(const QList<qint64> &pids)
{
    QList<qint64> out;
    for (qint64 pid : pids) {
        QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(pid));
        if (cmdline.open(QIODevice::ReadOnly) && cmdline.readAll().contains("--type=renderer"))
            out << pid;
    }
    return out;
}

QStringList pageScript()
{
    QFile file(PageSimulator::pageScriptPath());
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll()).split('\n');
}

// One application folder and one simulator for the suite: the browser runtime settings (and with
// them the page address) are fixed once started in a process.
class ConsoleChromiumTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        folder = new TestFolder;
        simulator = new PageSimulator;
        IniStore::writeString(TCEFConfig::kSectionBrowser, "URL WhatsApp", simulator->url());
        started = GlobalCEFApp->StartMainProcess();
    }
    static void TearDownTestSuite()
    {
        delete simulator;
        delete folder;
    }

    void SetUp() override
    {
        if (!started)
            GTEST_SKIP() << "no usable Chromium: " << GlobalCEFApp->startError().toStdString();
        owner.script = pageScript();
        ASSERT_GT(owner.script.size(), 1400);
        TResultQRCodeClass::ClearLastQrCode();
    }
    void TearDown() override { delete console.data(); }

    void start()
    {
        console = new TFrmConsole();
        FrmConsole = console;
        owner.notices.clear();
        owner.attach(*console);
        console->Connect();
        processes = snapshot(console->browser()->processIds());
        ASSERT_FALSE(processes.isEmpty());
    }

    // The arguments of the first call of a page function after `from` calls of it.
    QJsonArray argsOf(const QString &name, size_t index = 0)
    {
        if (!sim.waitFor([&] { return sim.calls(name).size() > index; }, kLongWait))
            return {QStringLiteral("<no call of %1>").arg(name)};
        return sim.calls(name)[index].args;
    }

    static inline TestFolder *folder = nullptr;
    static inline PageSimulator *simulator = nullptr;
    static inline bool started = false;
    PageSimulator &sim = *simulator;
    OwnerStub owner;
    QPointer<TFrmConsole> console;
    QList<Seen> processes;
};

// The network dialog as a user confirms it.
struct ConfirmedDialog final : TNetworkSettingsView
{
    explicit ConfirmedDialog(Entry entry) : m_entry(std::move(entry)) {}
    void fill(const TNetworkSettings &) override {}
    bool execute() override { return true; }
    Entry entry() const override { return m_entry; }
    Entry m_entry;
};

QJsonArray json(const char *text)
{
    return QJsonDocument::fromJson(text).array();
}

} // namespace

TEST_F(ConsoleChromiumTest, LoginQrCodeInjectionCatalogueAndShutdown)
{
    sim.setQrRefreshMs(3000); // a new code every 3 s, captured every 2 s
    ASSERT_NO_FATAL_FAILURE(start());

    // QR codes: each new image reported once, repeats of the same image not at all.
    console->StartQrCode(Ft_None, false);
    ASSERT_TRUE(waitUntil(
        [&] {
            return owner.qrCodes.size() >= 2 && owner.count(Th_GetQrCodeWEB) > owner.qrCodes.size();
        },
        kLongWait));
    EXPECT_EQ(owner.qrCodes.removeDuplicates(), 0);
    EXPECT_EQ(owner.qrDecoded, owner.qrCodes.size());

    // The phone scans: the fourth title change makes the page ready, the script goes in once.
    ASSERT_TRUE(sim.waitFor([&] { return sim.scan(); }, kLongWait));
    ASSERT_TRUE(waitUntil([&] { return owner.status == Inject_Initialized; }, kLongWait));
    EXPECT_EQ(owner.count(Th_Connected), 1);
    EXPECT_EQ(owner.afterInject, 1);
    EXPECT_GE(console->PaginaId(), 20);
    // The compact browser: one renderer, the page's (no hidden pages of the browser's own).
    EXPECT_EQ(renderers(console->browser()->processIds()).size(), 1);
    // The page script is in and its monitor runs.
    EXPECT_FALSE(sim.waitForConsole(R"({"name":"SelfCheck",)", 0, kLongWait).isEmpty());
    EXPECT_FALSE(sim.waitForConsole(R"({"name":"getUnreadMessages",)", 0, kLongWait).isEmpty());
    ASSERT_TRUE(waitUntil([&] { return owner.last(Th_GetMyNumber) != nullptr; }, kLongWait));
    EXPECT_FALSE(owner.last(Th_GetMyNumber)->value.isEmpty());

    // Every operation reaches the page with its arguments as the page reads them.
    const QString chat = "5511911112222@c.us";
    const QString group = "120363000000000001@g.us";
    console->Send(chat, "Olá \"mundo\"\r\nfim\\ </script> C:\\reports");
    console->SendBase64("iVBORw0K\r\nGgo=", chat, "C:\\fotos\\foto.png", "legenda <#MSG_BASE64#>");
    console->SendLinkPreview(chat, "https://example.com/a?b=1", "veja");
    console->SendLocation(chat, "-23.5", "-46.6", "Casa \"A\"", "Rua 1\nCentro");
    console->SendContact(chat, "5511933334444@c.us", "ignorado");
    console->SendButtons(chat, "Escolha", R"([{"id":"1","text":"Sim"}])", "rodapé", "x");
    console->SendButtonList(chat, "T1", "T2", "Abrir", R"([{"title":"A","rows":[]}])", "x");
    console->SendPool(group, "Enquete", R"({"options":["a","b"]})");
    console->CreateGroup("Time", "5511955556666@c.us");
    console->GroupAddParticipant(group, "5511955556666@c.us");
    console->GroupRemoveParticipant(group, "5511955556666@c.us");
    console->GroupPromoteParticipant(group, "5511955556666@c.us");
    console->GroupDemoteParticipant(group, "5511955556666@c.us");
    console->GroupLeave(group);
    console->GroupJoinViaLink("https://chat.whatsapp.com/AbCdE");
    console->listGroupContacts(group);
    console->listGroupAdmins(group);
    console->getGroupInviteLink(group);
    console->revokeGroupInviteLink(group);
    console->setNewName("Ana");
    console->setNewStatus("Ocupada \"hoje\"");
    console->getStatus(chat);
    console->CleanChat(chat);
    console->fGetMe();
    console->GetAllContacts(false);
    console->GetAllGroups(false);
    console->GetAllChats();
    console->GetUnreadMessages();
    console->GetBatteryLevel();
    console->CheckDelivered();
    console->CheckIsConnected();
    console->GetProfilePicThumbURL("https://pps.example/p.jpg");
    console->CheckIsValidNumber(chat);
    console->NewCheckIsValidNumber(chat);
    console->MarkUnread(chat);
    console->CheckLoggedIn();

    // What reached the page's internals, with the arguments as they got them: texts as they
    // came, a file as a data URI, coordinates as numbers, buttons and lists as text (the page
    // no longer sends them as such), a join link as its code.
    const std::vector<std::pair<QString, QJsonArray>> expected{
        {"sendMessageToID", {chat, "Olá \"mundo\"\nfim\\ </script> C:\\reports"}},
        {"sendImage",
         {"data:image/png;base64,iVBORw0KGgo=", chat, "foto.png", "legenda iVBORw0KGgo="}},
        {"sendLinkWithAutoPreview",
         {chat, "https://example.com/a?b=1", "veja\nhttps://example.com/a?b=1"}},
        {"sendLocation",
         {chat, QJsonObject{{"lat", -23.5},
                            {"lng", -46.6},
                            {"name", "Casa \"A\""},
                            {"address", "Rua 1 \nCentro"}}}},
        {"sendContact", {chat, "5511933334444@c.us"}},
        {"sendPool", {group, "Enquete", json(R"(["a","b"])")}},
        {"createGroup", {"Time", "5511955556666@c.us"}},
        {"addParticipant", {group, "5511955556666@c.us"}},
        {"removeParticipant", {group, "5511955556666@c.us"}},
        {"promoteParticipant", {group, "5511955556666@c.us"}},
        {"demoteParticipant", {group, "5511955556666@c.us"}},
        {"leaveGroup", {group}},
        {"joinGroupViaLink", {"AbCdE"}},
        {"getGroupInviteLink", {group}},
        {"revokeGroupInviteLink", {group}},
        {"setMyName", {"Ana"}},
        {"setMyStatus", {"Ocupada \"hoje\""}},
        {"getStatus", {chat}},
        {"clearChat", {chat}},
        {"queryExists", {chat}},
        {"markUnRead", {chat}},
    };
    for (const auto &[name, args] : expected)
        EXPECT_EQ(argsOf(name), args) << name.toStdString();
    // Deleting last: the page's sends are asynchronous and find their chat first.
    console->GroupDelete(group);
    console->ReadMessagesAndDelete(chat);
    EXPECT_EQ(argsOf("sendMessageToID", 1), QJsonArray({chat, "Escolha\n\n1. Sim\n\nrodapé"}));
    EXPECT_EQ(argsOf("sendMessageToID", 2), QJsonArray({chat, "T1\nT2\n\nAbrir:\n\nA"}));
    EXPECT_EQ(argsOf("queryExists", 1), QJsonArray{chat});
    // Queries read the page's collections and answer on the console.
    for (const char *answer :
         {"GetMe", "getAllContacts", "getAllChats", "getUnreadMessages", "getBatteryLevel",
          "getIsDelivered", "GetCheckIsConnected", "GetCheckIsValidNumber", "NewCheckIsValidNumber",
          "GetStatusMessage", "GetGroupInviteLink"})
        EXPECT_FALSE(
            sim.waitForConsole(QStringLiteral(R"({"name":"%1",)").arg(answer), 0, kLongWait)
                .isEmpty())
            << answer;
    // A picture the page does not show cannot be read: a failure answer, not a data one.
    EXPECT_FALSE(sim.waitForConsole(R"(\"function\":\"mvffg\")", 0, kLongWait).isEmpty());
    // Group changes ask the page again 3 s later (answered, or refused once the group is
    // deleted); deleting a group and a chat share a function.
    const auto answered = [&](const QString &fn, const QString &answer) {
        const QStringList lines = sim.consoleLines();
        return std::count_if(lines.begin(), lines.end(), [&](const QString &line) {
            return line.startsWith(R"({"name":")" + answer + '"') ||
                   (line.startsWith(R"({"name":"PageScriptError")") &&
                    line.contains(R"(\"function\":\")" + fn + R"(\")"));
        });
    };
    EXPECT_TRUE(sim.waitFor(
        [&] { return answered("getGroupParticipantIDs", "getAllGroupContacts") >= 3; }, kLongWait));
    EXPECT_TRUE(sim.waitFor([&] { return answered("getGroupAdmins", "getAllGroupAdmins") >= 3; },
                            kLongWait));
    EXPECT_TRUE(
        sim.waitFor([&] { return answered("getAllGroups", "getAllGroups") >= 4; }, kLongWait));
    EXPECT_EQ(argsOf("deleteConversation", 0), QJsonArray{group});
    EXPECT_EQ(argsOf("sendSeen"), QJsonArray{chat});
    EXPECT_EQ(argsOf("deleteConversation", 1), QJsonArray{chat});
    // The page answered through the console: contacts reached the engine's event.
    EXPECT_TRUE(waitUntil([&] { return !owner.contactLists.empty(); }, kLongWait));

    // Injected once, however long the page has been running.
    EXPECT_EQ(owner.afterInject, 1);
    EXPECT_FALSE(console->TimerConnect()->isActive());

    // Shutdown as the engine asks for it: in order, ending with no process of ours.
    owner.notices.clear();
    console->postShutdown();
    ASSERT_TRUE(waitUntil([&] { return console.isNull(); }, kLongWait));
    EXPECT_EQ(owner.lifecycle(), (std::vector<TTypeHeader>{Th_Disconnecting, Th_Disconnected,
                                                           Th_Destroying, Th_Destroy}));
    EXPECT_EQ(alive(processes), 0);
}

TEST_F(ConsoleChromiumTest, BrowserKilledEndsDisconnectedAndANewLoginStarts)
{
    // Logged in or not (the profile may hold a login), the page changes its title as it loads.
    ASSERT_NO_FATAL_FAILURE(start());
    ASSERT_TRUE(waitUntil([&] { return console->PaginaId() > 0; }, kLongWait));
    ChromiumProcess *process =
        static_cast<TChromiumConsoleBrowser *>(console->browser())->chromium()->process();
    const qint64 main = process->pid();
    const QString scratch = process->scratchDir();
    owner.notices.clear();
    ASSERT_EQ(::kill(pid_t(main), SIGKILL), 0);

    ASSERT_TRUE(waitUntil([&] { return console.isNull(); }, kLongWait));
    EXPECT_EQ(owner.lifecycle(), (std::vector<TTypeHeader>{Th_Disconnecting, Th_Disconnected,
                                                           Th_Destroying, Th_Destroy}));
    EXPECT_EQ(owner.status, Inject_Destroy);
    EXPECT_EQ(owner.errors.size(), 1);
    EXPECT_EQ(alive(processes), 0);
    EXPECT_FALSE(scratch.isEmpty());
    EXPECT_FALSE(QFileInfo::exists(scratch)) << "left behind: " << scratch.toStdString();

    // A new login: a new console on the same profile reaches the page again.
    ASSERT_NO_FATAL_FAILURE(start());
    EXPECT_TRUE(waitUntil([&] { return console->PaginaId() > 0; }, kLongWait));
    const QList<Seen> second = processes;
    delete console.data(); // program exit without a shutdown: nothing may stay behind
    EXPECT_EQ(alive(second), 0);
}

// A browser that fails without ending (its page's renderer killed or hung, the browser frozen)
// is noticed within seconds and takes the road of an unexpected end: the error with its reason,
// the ordered shutdown, no process left, and the browser's scratch folder removed.
TEST_F(ConsoleChromiumTest, CrashedHungAndFrozenBrowsersAreNoticedAndLeaveNothing)
{
    struct Case
    {
        const char *name;
        std::function<void(qint64 main, const QList<qint64> &all)> breakIt;
        const char *reason;
    };
    const auto signalEach = [](const QList<qint64> &pids, int sig) {
        for (qint64 pid : pids)
            ::kill(pid_t(pid), sig);
    };
    // A file on its way keeps the link busy; a hung page is still judged by its silence.
    QTemporaryDir dir;
    const QString big = dir.filePath("grande.bin");
    {
        QFile file(big);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_TRUE(file.resize(30 * 1024 * 1024));
    }
    const auto transfer = [&] {
        const QString marker = QStringLiteral("RZSTREAMtest");
        const TStreamedValue value = TStreamedValue::fromFile(big, "data:,");
        console->browser()->ExecuteStreamedJavaScript(
            {"window.__rzGot=\"" + value.head() + marker + "\";0", marker, value}, "about:blank",
            0);
    };
    const std::vector<Case> cases = {
        {"renderer stopped during a file transfer",
         [&](qint64, const QList<qint64> &all) {
             transfer();
             waitUntil([] { return false; }, 300); // pieces on their way
             signalEach(renderers(all), SIGSTOP);
         },
         "did not answer"},
        {"renderer killed",
         [&](qint64, const QList<qint64> &all) { signalEach(renderers(all), SIGKILL); },
         "renderer"},
        {"renderer stopped (page hung)",
         [&](qint64, const QList<qint64> &all) { signalEach(renderers(all), SIGSTOP); },
         "did not answer"},
        {"browser stopped",
         [](qint64 main, const QList<qint64> &) { ::kill(pid_t(main), SIGSTOP); },
         "did not answer"},
        {"every process stopped",
         [&](qint64, const QList<qint64> &all) { signalEach(all, SIGSTOP); }, "did not answer"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(start());
        ASSERT_TRUE(waitUntil([&] { return console->PaginaId() > 0; }, kLongWait));
        ChromiumProcess *process =
            static_cast<TChromiumConsoleBrowser *>(console->browser())->chromium()->process();
        const QString scratch = process->scratchDir();
        EXPECT_TRUE(scratch.startsWith(QDir::tempPath())) << scratch.toStdString();
        const QList<qint64> all = console->browser()->processIds();
        ASSERT_FALSE(renderers(all).isEmpty());
        owner.notices.clear();
        owner.errors.clear();

        QElapsedTimer clock;
        clock.start();
        c.breakIt(process->pid(), all);
        ASSERT_TRUE(waitUntil([&] { return !owner.errors.isEmpty(); }, kLongWait));
        const qint64 noticedMs = clock.elapsed();
        EXPECT_LT(noticedMs, kNoticedWithinMs) << "noticed after " << noticedMs << " ms";
        std::printf("[ detection ] %s: %lld ms\n", c.name, static_cast<long long>(noticedMs));
        EXPECT_TRUE(owner.errors.first().startsWith("Erro ao conectar com componente | "))
            << owner.errors.first().toStdString();
        EXPECT_TRUE(owner.errors.first().contains(c.reason)) << owner.errors.first().toStdString();

        ASSERT_TRUE(waitUntil([&] { return console.isNull(); }, kLongWait));
        EXPECT_EQ(owner.lifecycle(), (std::vector<TTypeHeader>{Th_Disconnecting, Th_Disconnected,
                                                               Th_Destroying, Th_Destroy}));
        EXPECT_EQ(owner.errors.size(), 1);
        EXPECT_EQ(alive(processes), 0);
        EXPECT_FALSE(QFileInfo::exists(scratch)) << "left behind: " << scratch.toStdString();
    }
}

// A value handed over in pieces arrives exactly: file sizes around a piece's bytes, with each
// Base64 padding, none at all; texts trimmed and joined, line breaks and a surrogate pair
// across a piece's end. A script asked for after it runs after it.
TEST_F(ConsoleChromiumTest, StreamedValuesReachThePageExactly)
{
    ASSERT_NO_FATAL_FAILURE(start());
    ASSERT_TRUE(waitUntil([&] { return console->PaginaId() > 0; }, kLongWait));
    auto *browser = static_cast<TChromiumConsoleBrowser *>(console->browser());
    QTemporaryDir dir;
    const qsizetype piece = TStreamedValue::kPieceChars / 4 * 3; // file bytes per piece
    const QString header = QStringLiteral("data:application/bin;base64,");
    struct Case
    {
        QString name;
        TStreamedValue value;
        QString expected;
    };
    std::vector<Case> cases;
    for (const qsizetype size : {qsizetype(0), qsizetype(1), qsizetype(2), qsizetype(3), piece - 1,
                                 piece, piece + 1, 2 * piece + 2}) {
        QByteArray bytes(size, '\0');
        for (qsizetype i = 0; i < size; ++i)
            bytes[i] = char(i * 131 + i / 7);
        const QString path = dir.filePath(QStringLiteral("f%1.bin").arg(size));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly) && file.write(bytes) == size);
        file.close();
        cases.push_back({QStringLiteral("file of %1 bytes").arg(size),
                         TStreamedValue::fromFile(path, header),
                         header + QString::fromLatin1(bytes.toBase64())});
    }
    const QString run(TStreamedValue::kPieceChars - 1, QLatin1Char('a'));
    const QString smile = QString::fromUtf8("\xF0\x9F\x98\x80");
    cases.push_back({"blank text", TStreamedValue::fromText(" \t\r\n "), ""});
    cases.push_back({"trimmed, lines joined", TStreamedValue::fromText("\n a\r\nb\u00e7 \t"),
                     QString::fromUtf8("ab\xC3\xA7")});
    cases.push_back(
        {"line break across a piece's end", TStreamedValue::fromText(run + "\r\nb"), run + "b"});
    cases.push_back({"surrogate pair across a piece's end",
                     TStreamedValue::fromText(run + smile + "b"), run + smile + "b"});
    cases.push_back({"a piece exactly", TStreamedValue::fromText(run + "z"), run + "z"});
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        const QString marker = QStringLiteral("RZSTREAMtest");
        browser->ExecuteStreamedJavaScript(
            {"window.__rzGot=\"" + c.value.head() + marker + "\";0", marker, c.value},
            "about:blank", 0);
        browser->ExecuteJavaScript("window.__rzAfter=window.__rzGot.length;", "about:blank", 0);
        ASSERT_TRUE(waitUntil([&] { return browser->unconfirmedScripts() == 0; }, kLongWait));
        std::optional<DevToolsReply> got;
        browser->chromium()->page()->evaluate("[window.__rzGot, window.__rzAfter]",
                                              [&](const DevToolsReply &r) { got = r; });
        ASSERT_TRUE(waitUntil([&] { return got.has_value(); }, kLongWait));
        ASSERT_TRUE(got->ok) << got->errorMessage.toStdString();
        const QJsonArray values = got->value().toArray();
        EXPECT_EQ(values.at(0).toString().size(), c.expected.size());
        EXPECT_TRUE(values.at(0).toString() == c.expected);
        EXPECT_EQ(values.at(1).toInt(), c.expected.size()) << "the script behind ran first";
    }
}

TEST_F(ConsoleChromiumTest, ConfirmedNetworkSettingsRelaunchTheBrowserAndReloadThePage)
{
    ASSERT_NO_FATAL_FAILURE(start());
    ASSERT_TRUE(waitUntil([&] { return console->PaginaId() > 0; }, kLongWait));
    const qsizetype titles = sim.titles().size();
    TNetworkSettingsView::Entry entry;
    entry.settings.ProxyType = TNetworkSettings::ptDirect;
    entry.settings.CustomHeaderName = "X-Gateway";
    entry.settings.CustomHeaderValue = "console";
    entry.portText = "80";
    TNetworkSettingsView::Factory::install(
        [entry] { return std::make_unique<ConfirmedDialog>(entry); });

    const bool applied = console->ConfigureNetWork();
    TNetworkSettingsView::Factory::install({});
    TNetworkSettings::setCurrent(std::nullopt);
    ASSERT_TRUE(applied);
    EXPECT_EQ(IniStore::readString(TNetworkSettings::kSection, "CustomHeaderName"), "X-Gateway");
    // A new browser on the same profile, the old one gone; for the engine only a reload.
    EXPECT_EQ(alive(processes), 0);
    const QList<Seen> relaunched = snapshot(console->browser()->processIds());
    EXPECT_FALSE(relaunched.isEmpty());
    EXPECT_TRUE(console->Conectado());
    EXPECT_TRUE(sim.waitFor([&] { return sim.titles().size() > titles; }, kLongWait));
    EXPECT_EQ(owner.lifecycle(), std::vector<TTypeHeader>{Th_Connecting});

    console->postShutdown();
    ASSERT_TRUE(waitUntil([&] { return console.isNull(); }, kLongWait));
    EXPECT_EQ(alive(relaunched), 0);
}
