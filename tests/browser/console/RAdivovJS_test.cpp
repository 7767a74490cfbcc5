#include "browser/console/RAdivovJS.h"
#include "browser/console/TCEFConfig.h"
#include "browser/console/TUrlIndy.h"
#include "support/Ed25519TestKey.h"
#include "support/FakeBrowser.h"
#include "support/RecordingPrompt.h"
#include "support/TestFolder.h"
#include "support/TestHttpsServer.h"
#include "util/IniStore.h"
#include "util/TEngineTexts.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>
#include <memory>

namespace {
using Answer = TestHttpsServer::Answer;

const QString kColumns = "Version_JS;Version_RAdivovMin;Version_CEF4Min";
const QString kValues = "4.1.0;4.0.4.0;78.3.0";
const QStringList kMarkers = {"if (!window.Store) {}", "window.WAPI = {};",
                              "window.Store.Chat.find();"};

// A page script: the two header lines behind a comment mark, the markers, then filler lines.
QByteArray script(int lines = 1400, const QString &columns = kColumns,
                  const QString &values = kValues, const QStringList &markers = kMarkers,
                  const char *lineEnd = "\n")
{
    QStringList out = {"//" + columns, "//" + values};
    out += markers;
    while (out.size() < lines)
        out << QString("// filler %1").arg(out.size());
    while (out.size() > lines)
        out.removeLast();
    return out.join(lineEnd).toUtf8() + lineEnd;
}

class LoaderTest : public ::testing::Test
{
protected:
    void SetUp() override { TUrlIndy::setExtraCaCertificatesForTesting(TestHttpsServer::testCa()); }
    void TearDown() override
    {
        TUrlIndy::setExtraCaCertificatesForTesting({});
        TCEFConfig::setClockForTesting({});
        RAdivovJS::setRefusalLog({});
    }

    // Starts the settings with the given download address; due makes the last load old.
    void start(const QString &url = {}, bool due = false, bool logConsole = false,
               const QString &key = {})
    {
        IniStore::writeString("Path Defines", "FrameWork", installFakeBrowser(folder));
        IniStore::writeString("Path Defines", "Log Console Active", logConsole ? "1" : "0");
        IniStore::writeString("Configuracao Navegador", "URL Script", url);
        IniStore::writeString("Configuracao Navegador", "Chave Script", key);
        TCEFConfig().StartMainProcess(); // writes everything once, so the next start writes nothing
        if (due)
            IniStore::writeString("Radivov Comp", "Ultima interação", "01/01/20 00:00:00");
        config = std::make_unique<TCEFConfig>();
        ASSERT_TRUE(config->StartMainProcess()) << config->startError().toStdString();
        ASSERT_EQ(config->PathJsOverdue(), due);
    }
    std::unique_ptr<RAdivovJS> loader(bool autoUpdate = true)
    {
        // Created with AutoUpdate on, as the engine does; a test may switch it off after.
        auto js = std::make_unique<RAdivovJS>(nullptr, config.get());
        js->AutoUpdate = autoUpdate;
        return js;
    }

    TestFolder folder;
    std::unique_ptr<TCEFConfig> config;
};

TEST_F(LoaderTest, ValidatesLocalScripts)
{
    struct Case
    {
        const char *name;
        QByteArray text;
        bool valid;
        bool errorState = false;
    };
    const Case cases[] = {
        {"1400 lines", script(), true},
        {"1399 lines", script(1399), false},
        {"CR LF line ends", script(1400, kColumns, kValues, kMarkers, "\r\n"), true},
        {"byte order mark", "\xEF\xBB\xBF" + script(), true},
        {"line 1 without ;", script(1400, "Version_JS,Version_RAdivovMin,Version_CEF4Min"), false},
        {"a column missing", script(1400, "Version_JS;Version_RAdivovMin;Other"), false},
        {"no header values", script(1400, kColumns, ""), false},
        {"no !window.Store", script(1400, kColumns, kValues, {"window.WAPI", "window.Store.Chat."}),
         false},
        {"no window.WAPI", script(1400, kColumns, kValues, {"!window.Store", "window.Store.Chat."}),
         false},
        {"no window.Store.Chat.", script(1400, kColumns, kValues, {"!window.Store", "window.WAPI"}),
         false},
        {"markers in other case",
         script(1400, kColumns, kValues, {"!WINDOW.STORE", "Window.Wapi", "WINDOW.store.CHAT."}),
         true},
        {"component minimum 4.0.5", script(1400, kColumns, "4.1.0;4.0.5;78.3.0"), true},
        {"component minimum 4.0.5.0", script(1400, kColumns, "4.1.0;4.0.5.0;78.3.0"), false, true},
        {"browser minimum 78.3", script(1400, kColumns, "4.1.0;4.0.4.0;78.3"), true},
        {"browser minimum 78.4.0", script(1400, kColumns, "4.1.0;4.0.4.0;78.4.0"), false, true},
        {"empty", "", false},
        {"binary", QByteArray("\x00\x01\xff\xfe;\x00\n", 7).repeated(2000), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TestFolder fresh;
        start();
        fresh.write("js.abr", c.text);
        auto js = loader(false);
        EXPECT_EQ(js->UpdateNow(), c.valid);
        EXPECT_EQ(js->Ready(), c.valid);
        EXPECT_EQ(js->JSScript().size(), c.valid ? 1400 : 0);
        EXPECT_EQ(js->JSVersion(), c.valid ? "4.1.0" : "");
        EXPECT_EQ(config->ErrorInt(), c.errorState);
    }
}

TEST_F(LoaderTest, HeaderValuesAreKept)
{
    start();
    folder.write("js.abr", script(1500, kColumns, " 4.2.0 ; 4.0.4.0;78.3.0"));
    auto js = loader(false);
    EXPECT_TRUE(js->Ready());
    EXPECT_EQ(js->JSScript().size(), 1500);
    EXPECT_EQ(js->InjectJSDefine().Version_JS, "4.2.0");
    EXPECT_EQ(js->InjectJSDefine().Version_RAdivovMin, "4.0.4.0");
    EXPECT_EQ(js->InjectJSDefine().Version_CEF4Min, "78.3.0");
    EXPECT_EQ(js->JSVersion(), "4.2.0");
}

TEST_F(LoaderTest, ScriptWithoutVersionIsDropped)
{
    start();
    folder.write("js.abr", script(1400, kColumns, " ;4.0.4.0;78.3.0"));
    auto js = loader(false);
    EXPECT_FALSE(js->UpdateNow());
    EXPECT_FALSE(js->Ready());
    EXPECT_TRUE(js->JSScript().isEmpty());
}

TEST_F(LoaderTest, HugeLocalFileIsRefused)
{
    start();
    QFile huge(folder.file("js.abr"));
    ASSERT_TRUE(huge.open(QIODevice::WriteOnly));
    huge.write(script());
    ASSERT_TRUE(huge.resize(TUrlIndy::kMaxBodyBytes + 1)); // sparse: costs no disk
    huge.close();
    EXPECT_FALSE(loader(false)->Ready());
}

TEST_F(LoaderTest, IncompatibleVersionBlocksEveryLaterScript)
{
    start();
    RecordingPrompt prompt;
    folder.write("js.abr", script(1400, kColumns, "4.1.0;4.0.5.0;78.3.0"));
    auto quiet = loader(); // created as the engine does: no handler attached yet
    EXPECT_TRUE(config->ErrorInt());
    EXPECT_TRUE(prompt.messages().isEmpty());

    // Once set, the error state rejects a good script too, silently.
    folder.write("js.abr", script());
    quiet->OnErrorInternal = [](QObject *, const QString &, const QString &) {};
    EXPECT_FALSE(quiet->UpdateNow());
    EXPECT_TRUE(prompt.messages().isEmpty());

    struct Case
    {
        QString values;
        TTextKey text;
    };
    for (const Case &c : {Case{"4.1.0;4.0.5.0;78.3.0", TXT_SCRIPT_VERSION_INCOMPATIBLE},
                          Case{"4.1.0;4.0.4.0;78.4.0", TXT_BROWSER_VERSION_INCOMPATIBLE}}) {
        SCOPED_TRACE(c.values.toStdString());
        TestFolder fresh;
        start();
        auto js = loader(false); // nothing to load yet
        js->OnErrorInternal = [](QObject *, const QString &, const QString &) {};
        fresh.write("js.abr", script(1400, kColumns, c.values));
        const auto before = prompt.messages().size();
        EXPECT_FALSE(js->UpdateNow());
        ASSERT_EQ(prompt.messages().size(), before + 1);
        const auto &m = prompt.messages().last();
        EXPECT_EQ(m.kind, UserPrompt::Kind::Error);
        const QString expected = EngineText(c.text).section("%s", 0, 0);
        EXPECT_TRUE(m.text.startsWith(expected)) << m.text.toStdString();
        EXPECT_FALSE(m.text.contains("%s"));
        EXPECT_TRUE(config->ErrorInt());
    }
}

TEST_F(LoaderTest, ValidScriptIsRecordedInTheConsoleLog)
{
    start({}, false, true);
    folder.write("js.abr", script(1400, kColumns, "4.3.1;4.0.4.0;78.3.0"));
    ASSERT_TRUE(loader(false)->Ready());
    const QStringList logs = QDir(folder.file("Log")).entryList({"ConsoleMessage*.log"});
    ASSERT_EQ(logs.size(), 1);
    const QByteArray log = folder.read("Log/" + logs.first());
    EXPECT_TRUE(log.contains("Versao RAdivov: 4.0.4.0")) << log.constData();
    EXPECT_TRUE(log.contains("Versao  JS.ABR: 4.3.1"));
    EXPECT_TRUE(log.contains("Versao     CEF: 78.3.0"));
}

TEST_F(LoaderTest, UpdateIsTriedOnlyWhenDueOrMissing)
{
    TestHttpsServer server;
    server.answer("/js.abr", Answer{200, script(1400, kColumns, "9.9.9;4.0.4.0;78.3.0")});
    struct Case
    {
        const char *name;
        bool due, local;
    };
    for (const Case &c : {Case{"fresh local copy", false, true}, Case{"due", true, true},
                          Case{"no local copy", false, false}}) {
        SCOPED_TRACE(c.name);
        TestFolder fresh;
        start(server.url("/js.abr"), c.due);
        if (c.local)
            fresh.write("js.abr", script());
        const int before = server.hits("/js.abr");
        RAdivovJS js(nullptr, config.get());
        const bool downloaded = c.due || !c.local;
        EXPECT_EQ(server.hits("/js.abr") - before, downloaded ? 1 : 0);
        EXPECT_TRUE(js.Ready());
        EXPECT_EQ(js.JSVersion(), downloaded ? "9.9.9" : "4.1.0");
    }
}

TEST_F(LoaderTest, AutomaticUpdateOffNeverDownloads)
{
    TestHttpsServer server;
    start(server.url("/js.abr"), true);
    RAdivovJS js(nullptr, config.get()); // the load at creation finds nothing
    ASSERT_EQ(server.hits("/js.abr"), 1);
    ASSERT_FALSE(js.Ready());

    server.answer("/js.abr", Answer{200, script()});
    js.AutoUpdate = false;
    EXPECT_FALSE(js.UpdateNow()); // due and no local copy, still no download
    EXPECT_EQ(server.hits("/js.abr"), 1);
    EXPECT_FALSE(js.Ready());
}

TEST_F(LoaderTest, DownloadReplacesTheLocalCopy)
{
    TestHttpsServer server;
    const QByteArray fresh = script(1450, kColumns, "5.0.0;4.0.4.0;78.3.0");
    server.answer("/js.abr", Answer{200, fresh});
    start(server.url("/js.abr"), true);
    folder.write("js.abr", script());
    int updates = 0;
    QString scratch;
    {
        RAdivovJS js(nullptr, config.get());
        js.OnUpdateJS = [&](QObject *) { ++updates; };
        ASSERT_TRUE(js.UpdateNow()) << "download was due again? " << config->PathJsOverdue();
        // The first load at creation downloaded; the second found the copy fresh.
        EXPECT_EQ(server.hits("/js.abr"), 1);
        EXPECT_EQ(updates, 1);
        EXPECT_EQ(js.JSVersion(), "5.0.0");
        EXPECT_EQ(js.JSScript().size(), 1450);
        EXPECT_EQ(folder.read("js.abr"), fresh);
        EXPECT_FALSE(config->PathJsOverdue());
        scratch = js.scratchFile();
        EXPECT_TRUE(QFileInfo(scratch).fileName().startsWith("GetRAdivov"));
        EXPECT_EQ(QFileInfo(scratch).absolutePath(),
                  QFileInfo(QDir::tempPath()).absoluteFilePath());
        EXPECT_TRUE(QFileInfo::exists(scratch));
    }
    EXPECT_FALSE(QFileInfo::exists(scratch)); // removed with the loader
}

TEST_F(LoaderTest, FailedDownloadFallsBackToTheLocalCopy)
{
    TestHttpsServer server;
    TestHttpsServer untrusted(TestHttpsServer::Certificate::Untrusted);
    const QByteArray good = script(1400, kColumns, "7.0.0;4.0.4.0;78.3.0");
    untrusted.answer("/js.abr", Answer{200, good});
    server.answer("/short", Answer{200, script(1399)});
    server.answer("/empty", Answer{200, {}});
    server.answer("/binary", Answer{200, QByteArray("\x00\xff\x01", 3).repeated(5000)});
    server.answer("/loop", Answer{302, {}, "/loop"});
    server.answer("/bad-header", Answer{200, script(1400, "Version_JS;Version_CEF4Min")});
    const QString plain = "http://localhost:1/js.abr";
    const QString cases[] = {untrusted.url("/js.abr"),  server.url("/short"),
                             server.url("/empty"),      server.url("/binary"),
                             server.url("/loop"),       server.url("/missing"),
                             server.url("/bad-header"), plain};
    for (const QString &url : cases) {
        SCOPED_TRACE(url.toStdString());
        TestFolder fresh;
        RecordingPrompt prompt;
        start(url, true);
        fresh.write("js.abr", script());
        RAdivovJS js(nullptr, config.get());
        EXPECT_TRUE(js.Ready());
        EXPECT_EQ(js.JSVersion(), "4.1.0");
        EXPECT_TRUE(js.scratchFile().isEmpty());
        EXPECT_EQ(fresh.read("js.abr"), script());
        EXPECT_FALSE(config->PathJsOverdue()); // the local load counts as a load
        if (url == plain) {
            ASSERT_EQ(prompt.messages().size(), 1);
            EXPECT_TRUE(prompt.messages()[0].text.startsWith("Erro HTTP GET (js.abr) "));
            EXPECT_TRUE(prompt.messages()[0].text.contains("HTTPS"));
        }
    }
}

TEST_F(LoaderTest, HeldScriptSurvivesAFailedDownloadAndIsWrittenBack)
{
    TestHttpsServer server;
    server.answer("/hang", Answer{200, {}, {}, true});
    const QByteArray held = script(1400, kColumns, "6.0.0;4.0.4.0;78.3.0");
    for (const char *path : {"/missing", "/hang"}) {
        SCOPED_TRACE(path);
        TestFolder fresh;
        start(server.url(path));
        fresh.write("js.abr", held);
        RAdivovJS js(nullptr, config.get());
        ASSERT_TRUE(js.Ready());
        EXPECT_EQ(server.hits(path), 0);

        js.AutoUpdateTimeOut = QString(path) == "/hang" ? 1 : 60;
        QFile::remove(fresh.file("js.abr")); // a missing copy makes the update due
        EXPECT_TRUE(js.UpdateNow());
        EXPECT_EQ(server.hits(path), 1);
        EXPECT_TRUE(js.Ready());
        EXPECT_EQ(js.JSVersion(), "6.0.0");
        EXPECT_EQ(fresh.read("js.abr"), held);
    }
}

TEST_F(LoaderTest, NothingToLoad)
{
    start({}, true);
    RAdivovJS js(nullptr, config.get());
    EXPECT_FALSE(js.UpdateNow());
    EXPECT_FALSE(js.Ready());
    EXPECT_TRUE(js.JSScript().isEmpty());
    EXPECT_TRUE(js.JSVersion().isEmpty());
    EXPECT_FALSE(QFileInfo::exists(folder.file("js.abr")));
}

// Fifty-one minutes from now, as the settings' clock sees it.
void laterByAnHour()
{
    const QDateTime later = QDateTime::currentDateTime().addSecs(51 * 60);
    TCEFConfig::setClockForTesting([later] { return later; });
}

TEST_F(LoaderTest, WithoutAnAddressTheFileOnDiskWins)
{
    start();
    folder.write("js.abr", script());
    auto js = loader(); // AutoUpdate on, as the engine has it
    ASSERT_EQ(js->JSVersion(), "4.1.0");

    // The operator puts a newer script in place; the next start is more than 50 minutes later.
    const QByteArray operatorCopy = script(1450, kColumns, "4.2.0;4.0.4.0;78.3.0");
    folder.write("js.abr", operatorCopy);
    laterByAnHour();
    ASSERT_TRUE(config->PathJsOverdue());
    EXPECT_TRUE(js->UpdateNow());
    EXPECT_EQ(js->JSVersion(), "4.2.0");
    EXPECT_EQ(js->JSScript().size(), 1450);
    EXPECT_EQ(folder.read("js.abr"), operatorCopy);
    EXPECT_FALSE(config->PathJsOverdue()); // the local load counts as a load
}

TEST_F(LoaderTest, SignedDownloads)
{
    const Ed25519TestKey key, other;
    const QByteArray fresh = script(1400, kColumns, "8.0.0;4.0.4.0;78.3.0");
    const QByteArray signature = key.sign(fresh);
    TestHttpsServer server;
    server.answer("/js.abr", Answer{200, fresh});
    struct Case
    {
        const char *name;
        QString key;
        QByteArray sig; // empty: no signature file
        bool accepted;
        QString reason = {}; // part of the refusal
        int sigFetches = 1;
    };
    const Case cases[] = {
        {"no key", {}, {}, true, {}, 0},
        {"raw key, raw signature", key.rawBase64(), signature, true},
        {"PEM line key, Base64 signature", key.pemBody(), signature.toBase64() + "\n", true},
        {"no signature file", key.rawBase64(), {}, false, "assinatura não obtida"},
        {"another key's signature", key.rawBase64(), other.sign(fresh), false,
         "assinatura inválida"},
        {"signature of other bytes", key.pemBody(), key.sign(fresh + "\n"), false,
         "assinatura inválida"},
        {"signature cut short", key.rawBase64(), signature.left(63), false, "assinatura inválida"},
        {"key not Base64", "chave?", signature, false, "não é Base64", 0},
        {"key of 31 bytes", QByteArray(31, 'k').toBase64(), signature, false,
         "não é uma chave pública Ed25519", 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TestFolder fresher;
        RecordingPrompt prompt;
        server.answer("/js.abr.sig",
                      c.sig.isEmpty() ? Answer{404, "not found"} : Answer{200, c.sig});
        const int sigHits = server.hits("/js.abr.sig");
        start(server.url("/js.abr"), true, false, c.key);
        fresher.write("js.abr", script());
        RAdivovJS js(nullptr, config.get());
        EXPECT_TRUE(js.Ready());
        EXPECT_EQ(js.JSVersion(), c.accepted ? "8.0.0" : "4.1.0");
        EXPECT_EQ(fresher.read("js.abr"), c.accepted ? fresh : script());
        EXPECT_EQ(server.hits("/js.abr.sig") - sigHits, c.sigFetches);
        EXPECT_EQ(js.lastRefusal().isEmpty(), c.accepted);
        EXPECT_TRUE(js.lastRefusal().contains(c.reason)) << js.lastRefusal().toStdString();
        ASSERT_EQ(prompt.messages().size(), c.accepted ? 0 : 1);
        if (!c.accepted)
            EXPECT_EQ(prompt.messages()[0].text, RAdivovJS::kRefusedPrefix + js.lastRefusal());
    }
}

// What the loader refuses from a download keeps the local script, with the texts the loader
// gives: a failed fetch and our own refusals are told, an invalid script is dropped silently.
TEST_F(LoaderTest, BadDownloadsKeepTheLocalScript)
{
    const Ed25519TestKey key;
    const QByteArray cp1252 = QByteArray(script()).replace("// filler 10\n", "// ol\xe1\n");
    struct Case
    {
        const char *name;
        Answer answer;
        QString key;
        QString said; // the start of the one message; empty: none
    };
    const Case cases[] = {
        {"not UTF-8", Answer{200, cp1252}, {}, RAdivovJS::kRefusedPrefix + "o arquivo não"},
        {"cut short in transit",
         Answer{200, script(), {}, false, 0, true},
         {},
         "Erro HTTP GET (js.abr) "},
        {"truncated file", Answer{200, script().left(script().size() / 2)}, {}, {}},
        {"unsigned with a key", Answer{200, script(1400, kColumns, "9.0.0;4.0.4.0;78.3.0")},
         key.rawBase64(), RAdivovJS::kRefusedPrefix + "assinatura não obtida"},
        {"header broken", Answer{200, script(1400, "Version_JS;Version_RAdivovMin")}, {}, {}},
        {"no Version_JS", Answer{200, script(1400, kColumns, " ;4.0.4.0;78.3.0")}, {}, {}},
    };
    const QByteArray local = script(1400, kColumns, "3.0.0;4.0.4.0;78.3.0");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TestHttpsServer server;
        server.answer("/js.abr", c.answer);
        TestFolder fresh;
        RecordingPrompt prompt;
        start(server.url("/js.abr"), true, false, c.key);
        fresh.write("js.abr", local);
        RAdivovJS js(nullptr, config.get());
        EXPECT_EQ(server.hits("/js.abr"), 1);
        EXPECT_TRUE(js.Ready());
        EXPECT_EQ(js.JSVersion(), "3.0.0");
        EXPECT_EQ(fresh.read("js.abr"), local);
        EXPECT_FALSE(config->ErrorInt());
        if (c.said.isEmpty()) {
            EXPECT_TRUE(prompt.messages().isEmpty()) << prompt.messages()[0].text.toStdString();
        } else {
            ASSERT_EQ(prompt.messages().size(), 1);
            EXPECT_TRUE(prompt.messages()[0].text.startsWith(c.said))
                << prompt.messages()[0].text.toStdString();
        }
    }
}

TEST_F(LoaderTest, RefusalReachesTheEngineAndTheErrorLogOnce)
{
    const Ed25519TestKey key, other;
    const QByteArray offered = script(1400, kColumns, "9.0.0;4.0.4.0;78.3.0");
    TestHttpsServer server;
    server.answer("/js.abr", Answer{200, offered});
    server.answer("/js.abr.sig", Answer{200, other.sign(offered)});
    QStringList logged;
    RAdivovJS::setRefusalLog([&](const QString &text) { logged << text; });
    RecordingPrompt prompt;
    start(server.url("/js.abr"), false, false, key.pemBody());
    folder.write("js.abr", script());
    RAdivovJS js(nullptr, config.get()); // the local copy is fresh: no download yet
    ASSERT_EQ(server.hits("/js.abr"), 0);
    QStringList reports;
    js.OnErrorInternal = [&](QObject *sender, const QString &error, const QString &detail) {
        EXPECT_EQ(sender, &js);
        reports << error + " | " + detail;
    };

    laterByAnHour();
    EXPECT_TRUE(js.UpdateNow()); // the held script stays and counts
    EXPECT_EQ(server.hits("/js.abr"), 1);
    EXPECT_EQ(js.JSVersion(), "4.1.0");
    EXPECT_EQ(folder.read("js.abr"), script());
    const QString expected =
        RAdivovJS::kRefusedPrefix + js.lastRefusal() + " | " + server.url("/js.abr");
    EXPECT_TRUE(js.lastRefusal().startsWith("assinatura inválida"));
    EXPECT_EQ(reports, QStringList{expected});
    EXPECT_EQ(logged, QStringList{expected});
    EXPECT_TRUE(prompt.messages().isEmpty()); // the engine tells the user
}
} // namespace
