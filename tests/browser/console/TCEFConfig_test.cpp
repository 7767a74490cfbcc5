#include "browser/console/TCEFConfig.h"
#include "support/FakeBrowser.h"
#include "support/TestFolder.h"
#include "util/IniStore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {
const QString kPaths = "Path Defines";
const QString kComp = "Radivov Comp";

class CEFConfigTest : public ::testing::Test
{
protected:
    QString fakeBrowser(const QByteArray &body = "echo 'Chromium 120.0.6099.224 built on Debian'",
                        bool executable = true)
    {
        return installFakeBrowser(folder, body, executable);
    }
    void useFakeBrowser() { IniStore::writeString(kPaths, "FrameWork", fakeBrowser()); }
    // A folder whose settings one start has already written, so the next start writes nothing.
    void startOnce()
    {
        useFakeBrowser();
        TCEFConfig first;
        ASSERT_TRUE(first.StartMainProcess()) << first.startError().toStdString();
    }
    static QString value(const QString &section, const QString &key)
    {
        return IniStore::read().value(section, key).value_or("<absent>");
    }

    TestFolder folder;
};

TEST_F(CEFConfigTest, FreshStartWritesEverySettingAndRecordsTheBrowser)
{
    if (!QFileInfo(TCEFConfig::kDefaultFrameworkDir + "/chromium").isExecutable())
        GTEST_SKIP() << "Debian's chromium is not installed";
    const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
    TCEFConfig cfg;
    ASSERT_TRUE(cfg.StartMainProcess()) << cfg.startError().toStdString();
    EXPECT_TRUE(cfg.initialized());
    EXPECT_TRUE(cfg.Falterdo());

    const IniFile ini = IniStore::read();
    EXPECT_EQ(ini.value(kPaths, "GPU"), "1");
    EXPECT_EQ(ini.value(kPaths, "Log Severity"), "0");
    EXPECT_EQ(ini.value(kPaths, "Log Console Active"), "0");
    EXPECT_EQ(ini.value(kPaths, "FrameWork"), "/usr/lib/chromium");
    EXPECT_EQ(ini.value(kPaths, "Binary"), "");
    EXPECT_EQ(ini.value(kPaths, "Locales"), folder.file("locales"));
    EXPECT_EQ(ini.value(kPaths, "Cache"), folder.file("cache"));
    EXPECT_EQ(ini.value(kPaths, "Log File"), "");
    EXPECT_EQ(ini.value(kPaths, "Log Console"), folder.file("Log/"));
    EXPECT_FALSE(ini.value(kPaths, "Data User").has_value());
    EXPECT_TRUE(QFileInfo(folder.file("Log")).isDir());

    EXPECT_EQ(ini.value("Informacao", "Valor True"), "1");
    EXPECT_EQ(ini.value("Informacao", "Valor False"), "0");
    EXPECT_FALSE(ini.value("Informacao", "Aplicativo vinculado").value_or("").isEmpty());

    EXPECT_EQ(ini.value(kComp, "RAdivov Versão"), "4.0.4.0");
    EXPECT_EQ(ini.value(kComp, "Caminho JS"), "");
    EXPECT_EQ(ini.value(kComp, "Dlls"), "/usr/lib/chromium/chromium");
    EXPECT_EQ(ini.value(kComp, "CHROME Versão"), cfg.browserVersion());
    EXPECT_TRUE(
        QRegularExpression(R"(^\d+\.\d+\.\d+\.\d+$)").match(cfg.browserVersion()).hasMatch())
        << cfg.browserVersion().toStdString();
    EXPECT_EQ(ini.value("Configuracao Navegador", "URL WhatsApp"), "https://web.whatsapp.com/");
    EXPECT_EQ(ini.value("Configuracao Navegador", "URL Script"), "");

    // Values were written, so the start counts as a page script load.
    const QString last = ini.value(kComp, "Ultima interação").value_or("");
    const QDateTime lastTime = QDateTime::fromString(last, "dd/MM/yy hh:mm:ss").addYears(100);
    EXPECT_GE(lastTime, before) << last.toStdString();
    EXPECT_LE(lastTime, QDateTime::currentDateTime());
    EXPECT_EQ(cfg.PathJs(), folder.file("js.abr"));
    EXPECT_FALSE(cfg.PathJsOverdue());
}

TEST_F(CEFConfigTest, SecondStartWithNothingChangedWritesNothing)
{
    startOnce();
    IniStore::writeString(kComp, "Ultima interação", "02/03/24 10:20:30");
    const QByteArray before = folder.read("Config.ini");

    TCEFConfig second;
    ASSERT_TRUE(second.StartMainProcess());
    EXPECT_FALSE(second.Falterdo());
    EXPECT_EQ(folder.read("Config.ini"), before);
    EXPECT_EQ(second.PathJsUpdate(), QDateTime(QDate(2024, 3, 2), QTime(10, 20, 30)));
    EXPECT_EQ(value(kComp, "CHROME Versão"), "120.0.6099.224");
    EXPECT_EQ(value(kComp, "Dlls"), folder.file("browser/chromium"));
}

TEST_F(CEFConfigTest, UpdateIsDueAfterFiftyWholeMinutes)
{
    startOnce();
    IniStore::writeString(kComp, "Ultima interação", "10/03/24 12:00:00");
    TCEFConfig cfg;
    ASSERT_TRUE(cfg.StartMainProcess());
    const QDateTime last(QDate(2024, 3, 10), QTime(12, 0));
    ASSERT_EQ(cfg.PathJsUpdate(), last);
    EXPECT_FALSE(cfg.PathJsOverdue(last.addSecs(50 * 60)));
    EXPECT_FALSE(cfg.PathJsOverdue(last.addSecs(50 * 60 + 59)));
    EXPECT_TRUE(cfg.PathJsOverdue(last.addSecs(51 * 60)));
    // A clock set back makes the record lie in the future: also due.
    EXPECT_TRUE(cfg.PathJsOverdue(last.addSecs(-51 * 60)));

    cfg.UpdateDateIniFile();
    EXPECT_FALSE(cfg.PathJsOverdue());
    EXPECT_EQ(value(kComp, "Ultima interação"), cfg.PathJsUpdate().toString("dd/MM/yy hh:mm:ss"));
}

TEST_F(CEFConfigTest, CorruptConfigFallsBackToDefaults)
{
    const char raw[] = "\x01\x02\x00garbage\n[Path Defines\nGPU=abc\n[Path Defines]\nGPU=abc\n"
                       "Log Severity=\n[Radivov Comp]\nUltima interação=31/02/24 99:00\n";
    folder.write("Config.ini", QByteArray(raw, sizeof raw - 1));
    IniStore::writeString(kPaths, "FrameWork", fakeBrowser());
    TCEFConfig cfg;
    ASSERT_TRUE(cfg.StartMainProcess()) << cfg.startError().toStdString();
    EXPECT_TRUE(cfg.SetEnableGPU);
    EXPECT_FALSE(cfg.SetLogSeverity);
    EXPECT_TRUE(folder.read("Config.ini").contains("garbage"));
}

TEST_F(CEFConfigTest, UnwritableConfigFailsTheStartWithTheReason)
{
    QDir().mkpath(folder.file("Config.ini")); // a folder where the file belongs
    TCEFConfig cfg;
    EXPECT_FALSE(cfg.StartMainProcess());
    EXPECT_TRUE(cfg.startError().contains("Config.ini")) << cfg.startError().toStdString();
}

TEST_F(CEFConfigTest, UnreadableLastLoadCountsAsTheYear1500)
{
    startOnce();
    for (const char *text : {"31/02/24 10:00:00", "yesterday", "10/03/24 25:00:00", ""}) {
        SCOPED_TRACE(text);
        IniStore::writeString(kComp, "Ultima interação", text);
        TCEFConfig cfg;
        ASSERT_TRUE(cfg.StartMainProcess());
        EXPECT_EQ(cfg.PathJsUpdate(), QDateTime(QDate(1500, 1, 1), QTime(0, 0)));
        EXPECT_TRUE(cfg.PathJsOverdue());
    }
}

TEST_F(CEFConfigTest, FolderSettingsAreChecked)
{
    struct Case
    {
        const char *key;
        QString value;
        bool starts;
    };
    const Case cases[] = {
        {"Cache", folder.file("new/parent/cache"), true}, // the parent is created
        {"Cache", "relative/cache", true},
        {"Binary", folder.file("missing/res"), false},
        {"Locales", folder.file("missing/locales"), false},
        {"Log File", folder.file("missing/chromium.log"), false},
        {"Data User", "/nonexistent-root/x/data", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.key) + "=" + c.value.toStdString());
        TestFolder fresh;
        IniStore::writeString(kPaths, "FrameWork", fakeBrowser());
        IniStore::writeString(kPaths, c.key, c.value);
        TCEFConfig cfg;
        EXPECT_EQ(cfg.StartMainProcess(), c.starts);
        if (c.starts) {
            EXPECT_TRUE(QFileInfo(QFileInfo(cfg.userDataDir()).absolutePath()).isDir());
            continue;
        }
        const QString folderPart = c.value.left(c.value.lastIndexOf('/') + 1);
        EXPECT_EQ(cfg.startError(), "O caminho " + folderPart + " é inválido");
        EXPECT_FALSE(cfg.initialized());
    }
}

TEST_F(CEFConfigTest, RelativeCacheBecomesAnAbsoluteUserDataDir)
{
    useFakeBrowser();
    IniStore::writeString(kPaths, "Cache", "profiles/wa");
    TCEFConfig cfg;
    ASSERT_TRUE(cfg.StartMainProcess());
    EXPECT_EQ(cfg.userDataDir(), folder.file("profiles/wa"));
    EXPECT_EQ(value(kPaths, "Cache"), folder.file("profiles/wa"));
    EXPECT_TRUE(QFileInfo(folder.file("profiles")).isDir());
}

TEST_F(CEFConfigTest, UnusableBrowserFailsTheStartWithOneLine)
{
    struct Case
    {
        const char *name;
        QByteArray body;
        bool executable;
        bool exists;
    };
    const Case cases[] = {
        {"missing", "", true, false},
        {"not executable", "echo 'Chromium 1.2.3.4'", false, true},
        {"exits with an error", "echo 'Chromium 1.2.3.4'; exit 3", true, true},
        {"no version", "echo 'hello'", true, true},
        {"crashes", "kill -SEGV $$", true, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TestFolder fresh;
        QString dir = fresh.file("nobrowser");
        QDir().mkpath(dir);
        if (c.exists)
            dir = fakeBrowser(c.body, c.executable);
        IniStore::writeString(kPaths, "FrameWork", dir);
        IniStore::writeString(kComp, "CHROME Versão", "old");
        TCEFConfig cfg;
        EXPECT_FALSE(cfg.StartMainProcess());
        EXPECT_FALSE(cfg.initialized());
        EXPECT_TRUE(cfg.startError().contains(dir + "/chromium")) << cfg.startError().toStdString();
        EXPECT_FALSE(cfg.startError().contains('\n'));
        EXPECT_EQ(value(kComp, "CHROME Versão"), "old");
    }
}

TEST_F(CEFConfigTest, LaunchCommandFollowsTheSettings)
{
    const QString browser = fakeBrowser();
    IniStore::writeString(kPaths, "FrameWork", browser);
    IniStore::writeString(kPaths, "GPU", "0");
    IniStore::writeString(kPaths, "Log Severity", "1");
    IniStore::writeString(kPaths, "Log File", "chromium.log");
    TCEFConfig cfg;
    ASSERT_TRUE(cfg.StartMainProcess());
    const auto cmd = cfg.launchCommand();
    EXPECT_EQ(cmd.program, browser + "/chromium");
    const QStringList &a = cmd.arguments;
    for (const char *flag :
         {"--remote-debugging-pipe", "--headless=new", "--no-first-run",
          "--disable-background-networking", "--disable-component-update", "--disable-sync",
          "--disable-quic", "--disable-gpu", "--enable-logging", "--log-level=0"})
        EXPECT_TRUE(a.contains(flag)) << flag;
    EXPECT_TRUE(a.contains("--user-data-dir=" + folder.file("cache")));
    EXPECT_TRUE(a.contains("--log-file=" + folder.file("chromium.log")));
    EXPECT_EQ(a.contains("--no-sandbox"), ::geteuid() == 0);
    for (const QString &arg : a)
        EXPECT_FALSE(arg.startsWith("--remote-debugging-port")) << arg.toStdString();
}

TEST_F(CEFConfigTest, DefaultLaunchCommandKeepsGpuAndLogsOff)
{
    useFakeBrowser();
    TCEFConfig cfg;
    ASSERT_TRUE(cfg.StartMainProcess());
    const QStringList a = cfg.launchCommand().arguments;
    for (const char *flag : {"--disable-gpu", "--enable-logging", "--log-level=0"})
        EXPECT_FALSE(a.contains(flag)) << flag;
}

TEST_F(CEFConfigTest, BrowserNicenessIsReadWithinItsRange)
{
    useFakeBrowser();
    const std::pair<const char *, int> cases[] = {{nullptr, 10}, {"3", 3},  {" 0 ", 0},
                                                  {"25", 19},    {"-4", 0}, {"high", 10}};
    for (const auto &[value, expected] : cases) {
        if (value)
            IniStore::writeString("Configuracao Navegador", "Nice", value);
        TCEFConfig cfg;
        ASSERT_TRUE(cfg.StartMainProcess());
        EXPECT_EQ(cfg.launchCommand().niceness, expected) << (value ? value : "(none)");
    }
}

TEST_F(CEFConfigTest, FoldersAreFixedOnceStarted)
{
    useFakeBrowser();
    TCEFConfig cfg;
    ASSERT_TRUE(cfg.StartMainProcess());
    EXPECT_TRUE(cfg.StartMainProcess()); // a second call changes nothing
    try {
        cfg.setPathCache(folder.file("other"));
        FAIL() << "no error";
    } catch (const std::runtime_error &e) {
        EXPECT_EQ(QString::fromUtf8(e.what()),
                  "Não é possível realizar essa operação após a inicialização do componente");
    }
    EXPECT_EQ(cfg.userDataDir(), folder.file("cache"));
    EXPECT_NO_THROW(cfg.setPathCache(cfg.PathCache())); // the same value is no change
}

TEST_F(CEFConfigTest, UpdateIniFileWritesOnlyChangedText)
{
    TCEFConfig cfg;
    cfg.UpdateIniFile("S", "K", "v"); // before the start nothing touches the file
    EXPECT_EQ(value("S", "K"), "<absent>");

    useFakeBrowser();
    ASSERT_TRUE(cfg.StartMainProcess());
    IniStore::writeString("S", "K", "Value");
    cfg.UpdateIniFile("S", "K", "VALUE");
    EXPECT_EQ(value("S", "K"), "Value");
    cfg.UpdateIniFile("S", "Empty", "");
    EXPECT_EQ(value("S", "Empty"), ""); // an absent key is written even when empty
    cfg.UpdateIniFile("S", "K", "other");
    EXPECT_EQ(value("S", "K"), "other");
    EXPECT_TRUE(cfg.Falterdo());
}

TEST_F(CEFConfigTest, ConsoleLogFolderIsTheFolderPartAndIsCreated)
{
    TCEFConfig cfg;
    cfg.setLogConsole(folder.file("logs/console/name.txt"));
    EXPECT_EQ(cfg.LogConsole(), folder.file("logs/console/"));
    EXPECT_TRUE(QFileInfo(folder.file("logs/console")).isDir());
    cfg.setLogConsole("");
    EXPECT_EQ(cfg.LogConsole(), "");
}

TEST_F(CEFConfigTest, ErrorStateIsClearedOnlyByAStart)
{
    useFakeBrowser();
    TCEFConfig cfg;
    cfg.SetError();
    ASSERT_TRUE(cfg.StartMainProcess());
    EXPECT_FALSE(cfg.ErrorInt());
    cfg.SetError();
    EXPECT_TRUE(cfg.ErrorInt());
    EXPECT_TRUE(cfg.StartMainProcess());
    EXPECT_TRUE(cfg.ErrorInt());
}
} // namespace

// Several sessions per machine: the command line keeps the browser to few processes, and the
// configured feature list survives in the one --disable-features Chromium honours.
TEST_F(CEFConfigTest, LaunchCommandKeepsTheBrowserSmall)
{
    useFakeBrowser();
    TCEFConfig cfg;
    ASSERT_TRUE(cfg.StartMainProcess());
    cfg.SetDisableFeatures = QStringLiteral("FeatureA,FeatureB");
    const QStringList a = cfg.launchCommand().arguments;
    for (const char *flag : {"--in-process-gpu", "--renderer-process-limit=1",
                             "--disable-site-isolation-trials", "--disable-breakpad"})
        EXPECT_TRUE(a.contains(flag)) << flag;
    EXPECT_FALSE(a.contains("--single-process"));
    const QStringList disable = a.filter(QRegularExpression("^--disable-features="));
    ASSERT_EQ(disable.size(), 1) << disable.join(' ').toStdString();
    const QStringList features = disable.first().mid(19).split(',');
    for (const char *feature :
         {"site-per-process", "SpareRendererForSitePerProcess", "AudioServiceOutOfProcess",
          "BackForwardCache", "WebUIOmniboxPopup", "PreloadTopChromeWebUI", "FeatureA", "FeatureB"})
        EXPECT_TRUE(features.contains(feature)) << feature;
    // The zygotes only go where the sandbox is off anyway.
    EXPECT_EQ(a.contains("--no-zygote"), ::geteuid() == 0);
    EXPECT_EQ(a.contains("--no-zygote"), a.contains("--no-sandbox"));
    EXPECT_EQ(a.filter(QRegularExpression("^--enable-features=")),
              QStringList{"--enable-features=NetworkServiceInProcess2"});

    cfg.extraArguments = {"--extra-one"};
    EXPECT_EQ(cfg.launchCommand().arguments.last(), "--extra-one");

    // Switched off (to measure it), only the configured features stay disabled.
    cfg.compactProcesses = false;
    const QStringList full = cfg.launchCommand().arguments;
    EXPECT_FALSE(full.contains("--in-process-gpu"));
    EXPECT_FALSE(full.contains("--renderer-process-limit=1"));
    EXPECT_FALSE(full.contains("--no-zygote"));
    EXPECT_EQ(full.filter(QRegularExpression("^--(disable|enable)-features=")),
              QStringList{"--disable-features=FeatureA,FeatureB"});
}

TEST_F(CEFConfigTest, RecordedBrowserIsNotRunAgainUntilItChanges)
{
    // The fake browser notes every run, so a skipped check is seen from outside.
    const QByteArray counting = "echo run >> \"$(dirname \"$0\")/runs\"\necho 'Chromium 9.8.7.6'";
    const QString exe = folder.file("browser/chromium");
    const auto runs = [&] { return folder.read("browser/runs").count("run"); };
    const auto setTime = [&](const QDateTime &when) {
        QFile f(exe);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.setFileTime(when, QFileDevice::FileModificationTime));
    };
    const QDateTime past = QDateTime::currentDateTimeUtc().addDays(-3);

    struct Case
    {
        const char *name;
        std::function<void()> change; // applied to the browser recorded by the start before
        bool probed;
        bool starts;
        const char *reason; // in startError() when the start fails
    };
    const std::vector<Case> cases{
        {"first start", [] {}, true, true, ""},
        {"unchanged", [] {}, false, true, ""},
        {"touched", [&] { setTime(past.addSecs(60)); }, true, true, ""},
        // Same size and time: taken for the recorded one (the check trusts the stamp).
        {"replaced by a broken one of the same size and time",
         [&] {
             QByteArray broken = "#!/bin/sh\n" + counting + "\n";
             broken.replace("9.8.7.6", "x.x.x.x");
             folder.write("browser/chromium", broken);
             setTime(past.addSecs(60));
         },
         false, true, ""},
        {"broken one with its own time", [&] { setTime(past.addSecs(120)); }, true, false,
         "não informou a versão"},
        {"removed", [&] { QFile::remove(exe); }, false, false, "não encontrado"},
    };
    fakeBrowser(counting);
    setTime(past);
    IniStore::writeString(kPaths, "FrameWork", folder.file("browser"));
    int expectedRuns = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        c.change();
        TCEFConfig cfg;
        EXPECT_EQ(cfg.StartMainProcess(), c.starts) << cfg.startError().toStdString();
        EXPECT_EQ(cfg.browserProbed(), c.probed);
        expectedRuns += c.probed ? 1 : 0;
        EXPECT_EQ(runs(), expectedRuns);
        if (c.starts)
            EXPECT_EQ(cfg.browserVersion(), "9.8.7.6");
        else
            EXPECT_TRUE(cfg.startError().contains(c.reason)) << cfg.startError().toStdString();
    }
}
