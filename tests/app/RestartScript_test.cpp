// The restart script run for real by /bin/sh against stand-in processes, in folders whose names
// try to break out of its quoting.
#include "app/BrowserProfileFolder.h"
#include "app/RestartScript.h"
#include "browser/devtools/ProcessTable.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <csignal>
#include <gtest/gtest.h>
#include <memory>

namespace {
// Upper limit, in milliseconds, on a single wait. The waits return as soon as their condition
// holds, so a passing run is not slowed by it.
constexpr int kWaitMs = 30000;

// A `sleep` stand-in process, killed and reaped at the end of the test whatever happened.
class Sleeper
{
public:
    // The entry is one NAME=value pair and needs its '=', because it is split at the first one:
    // "RZ_BROWSER_TAG=4242.ab" sets RZ_BROWSER_TAG to "4242.ab". An empty entry leaves the
    // inherited environment as it is.
    explicit Sleeper(const QByteArray &environmentEntry = {})
    {
        if (!environmentEntry.isEmpty()) {
            // setProcessEnvironment replaces the child's whole environment, so the pair is added
            // to a copy of the current one.
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            const qsizetype eq = environmentEntry.indexOf('=');
            env.insert(QString::fromLatin1(environmentEntry.left(eq)),
                       QString::fromLatin1(environmentEntry.mid(eq + 1)));
            m_process.setProcessEnvironment(env);
        }
        m_process.start(QStringLiteral("sleep"), {QStringLiteral("60")});
        m_process.waitForStarted(kWaitMs);
    }
    ~Sleeper()
    {
        // A process the script has killed can still count as running here, because QProcess learns
        // of an exit while waiting or in an event loop. The wait after kill() then reaps it.
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(kWaitMs);
        }
    }
    qint64 pid() const { return m_process.processId(); }
    qint64 startTime() const
    {
        const auto e = ProcessTable::entry(pid());
        return e ? e->startTime : 0;
    }
    // Needs noteStart() first: the pid is checked together with the recorded start time, which is
    // 0 until then.
    bool alive() const { return ProcessTable::isAlive(pid(), m_startTime); }
    void noteStart() { m_startTime = startTime(); }

private:
    QProcess m_process;
    qint64 m_startTime = 0;
};

struct Hostile
{
    // Becomes the suffix of the test's name, so it may hold letters and digits only.
    const char *name;
    QByteArray folder; // the application folder's own name
    QByteArray argument;
};

// GoogleTest finds this overload by argument-dependent lookup and shows the short name in its
// messages instead of the struct's raw bytes.
void PrintTo(const Hostile &h, std::ostream *os)
{
    *os << h.name;
}

class RestartScriptTest : public ::testing::TestWithParam<Hostile>
{
};

// Polls every 20 ms. The condition is tested before the deadline, so one that already holds
// returns true without a sleep, and it is checked at least once.
bool waitFor(const std::function<bool()> &done)
{
    QDeadlineTimer deadline(kWaitMs);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QThread::msleep(20);
    }
    return true;
}

// Every file under root whose name says it was made by a command that should never have run.
QStringList planted(const QString &root)
{
    QStringList found;
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        // The prefix matters: some application folders under root carry "pwned-" in the middle of
        // their own names, as in "$(touch pwned-d)...", and a search anywhere in the name would
        // report them.
        if (QFileInfo(path).fileName().startsWith(QLatin1String("pwned")))
            found << path;
    }
    return found;
}
} // namespace

TEST_P(RestartScriptTest, EndsThisProcessOnlyDeletesTheProfileAndStartsTheSameCommandLine)
{
    const Hostile &h = GetParam();
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    const QByteArray base = QFile::encodeName(root.path()) + '/';
    const QByteArray app = base + h.folder + '/';
    const QString appDir = QFile::decodeName(app);
    ASSERT_TRUE(QDir().mkpath(appDir + "cache/Default")) << app.constData();
    // The temporary QFile closes at the end of the statement and leaves an empty file. Cookies
    // must go with the profile, Config.ini next to it must stay.
    QFile(appDir + "cache/Default/Cookies").open(QIODevice::WriteOnly);
    QFile(appDir + "Config.ini").open(QIODevice::WriteOnly);

    // The "program": notes its arguments (NUL-separated) and its working folder.
    const QString program = appDir + "prog $(x)";
    {
        // The scope closes the file before the script starts it: the buffered text reaches the
        // disk, and Linux refuses to execute a file that is still open for writing.
        QFile f(program);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // The rename to "args" comes last, so once that name exists both the argument list and
        // cwd.tmp are complete.
        f.write("#!/bin/sh\nout=$(dirname \"$0\")\nprintf '%s\\0' \"$@\" > \"$out/args.tmp\"\n"
                "pwd > \"$out/cwd.tmp\"\nmv \"$out/args.tmp\" \"$out/args\"\n");
        f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    Sleeper victim;
    Sleeper otherInstance; // same executable name: must survive
    victim.noteStart();
    otherInstance.noteStart();
    // The closing dot ends the number. With victim pid 4242 the tag is "RZ_BROWSER_TAG=4242.",
    // which starts the leftover's "RZ_BROWSER_TAG=4242.0123abcd" but not the foreign
    // "RZ_BROWSER_TAG=42427.ffff".
    const QByteArray tag = "RZ_BROWSER_TAG=" + QByteArray::number(victim.pid()) + '.';
    Sleeper leftoverBrowser(tag + "0123abcd");
    leftoverBrowser.noteStart();
    // Another owner whose number starts with the victim's: not ours.
    Sleeper foreignBrowser("RZ_BROWSER_TAG=" + QByteArray::number(victim.pid()) + "7.ffff");
    foreignBrowser.noteStart();

    RestartScript s;
    s.pid = victim.pid();
    s.startTime = victim.startTime();
    s.browserTag = tag;
    s.profileFolder = app + "cache";
    s.program = QFile::encodeName(program);
    // The empty last argument has to arrive as an argument of its own; left unquoted, the shell
    // would drop it.
    s.arguments = {"--headless", "--app-dir", app, h.argument, ""};
    s.workingFolder = app;
    s.outputFile = app + "servidor.log";
    s.scriptPath = app + "reiniciar.sh";
    s.graceSeconds = 0;
    s.killAfterSeconds = 5;
    s.settleSeconds = 0;
    {
        QFile f(QFile::decodeName(s.scriptPath));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(s.text());
    }
    QProcess sh;
    // A relative "touch pwned-..." run by the script would land in this folder, where planted()
    // looks.
    sh.setWorkingDirectory(root.path());
    sh.start(QStringLiteral("/bin/sh"), {QFile::decodeName(s.scriptPath)});
    ASSERT_TRUE(sh.waitForFinished(kWaitMs));
    const QString log = QString::fromLocal8Bit(sh.readAll());
    EXPECT_EQ(sh.exitCode(), 0) << log.toStdString();

    EXPECT_FALSE(victim.alive()) << log.toStdString();
    EXPECT_FALSE(leftoverBrowser.alive());
    EXPECT_TRUE(otherInstance.alive());
    EXPECT_TRUE(foreignBrowser.alive());
    EXPECT_FALSE(QFileInfo::exists(appDir + "cache"));
    EXPECT_TRUE(QFileInfo::exists(appDir + "Config.ini"));
    EXPECT_FALSE(QFileInfo::exists(QFile::decodeName(s.scriptPath)));

    // The started program may still be running when the script has ended, so its result is waited
    // for.
    ASSERT_TRUE(waitFor([&] { return QFileInfo::exists(appDir + "args"); })) << log.toStdString();
    QFile argsFile(appDir + "args");
    ASSERT_TRUE(argsFile.open(QIODevice::ReadOnly));
    // Each argument ends in a NUL, so "x\0\0" splits into "x", "" and "". Removing the last piece
    // leaves "x" and the real empty argument.
    QList<QByteArray> args = argsFile.readAll().split('\0');
    args.removeLast(); // after the last terminator
    EXPECT_EQ(args, s.arguments);
    QFile cwdFile(appDir + "cwd.tmp");
    ASSERT_TRUE(cwdFile.open(QIODevice::ReadOnly));
    // Drops the newline pwd prints on one side and the folder's trailing slash on the other.
    EXPECT_EQ(cwdFile.readAll().chopped(1), app.chopped(1));
    // The script and the program ran in these folders: nothing else ran there.
    EXPECT_EQ(planted(root.path()), QStringList());
}

// Each case attacks through the folder and the argument alike. Put between plain single quotes,
// "'; touch pwned-q; '" would read ''; touch pwned-q; '' and run touch.
INSTANTIATE_TEST_SUITE_P(
    HostileNames, RestartScriptTest,
    ::testing::Values(Hostile{"Blanks", "my  app dir ", "two  blanks "},
                      Hostile{"Quotes", "it's \"here\"", "'; touch pwned-q; '"},
                      Hostile{"DollarAndBackticks", "$(touch pwned-d)`touch pwned-b`$HOME",
                              "`touch pwned-a`$(touch pwned-c)"},
                      Hostile{"NewlineAndSemicolon", "line\n; touch pwned-n #",
                              "a\nb; touch pwned-m"},
                      Hostile{"DashesAndGlobs", "-rf *", "-rf *"},
                      Hostile{"BackslashesAndAccents", "pasta\\ção\\'", "\\\\'\\"}),
    [](const ::testing::TestParamInfo<Hostile> &info) { return std::string(info.param.name); });

TEST(RestartScriptText, QuotesEveryByteAsItself)
{
    struct Case
    {
        QByteArray in, quoted;
    };
    // Between single quotes sh takes each byte literally except the quote itself, which is written
    // as close, escaped quote, reopen: it's becomes 'it'\''s'. An empty string becomes '' so that
    // it still counts as a word.
    const Case cases[] = {
        {"", "''"},
        {"plain", "'plain'"},
        {"it's", "'it'\\''s'"},
        {"''", "''\\'''\\'''"},
        {"$x `y` \\ \"z\"\n", "'$x `y` \\ \"z\"\n'"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(RestartScript::shellQuote(c.in), c.quoted) << c.in.constData();
}

TEST(RestartScriptText, ARefusedProfileLeavesNoDeletionInTheScript)
{
    // profileFolder stays unset, which gives perfil='' in the script; its -n test then fails and
    // the rm -rf is skipped.
    RestartScript s;
    s.pid = 4242;
    s.program = "/opt/gw/revivari-zirizavu";
    s.scriptPath = "/opt/gw/reiniciar.sh";
    const QByteArray text = s.text();
    EXPECT_TRUE(text.contains("perfil=''\n"));
    // The only deletions: the profile behind its guard, and the script itself.
    EXPECT_EQ(text.count("rm -rf"), 1);
    // The "--" ends the options, so a folder name starting with a dash stays an operand.
    EXPECT_TRUE(text.contains("if [ -n \"$perfil\" ]; then rm -rf -- \"$perfil\"; fi"));
    // Never by name.
    EXPECT_FALSE(text.contains("pkill"));
    EXPECT_FALSE(text.contains("killall"));
}

TEST(BrowserProfileFolderTest, RefusesWhatIsNotInsideTheApplicationFolder)
{
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    // The temporary folder may itself be reached through a link. With the resolved root, the links
    // made below are the only ones in play.
    const QString r = QFileInfo(root.path()).canonicalFilePath();
    const QString app = r + "/app", home = r + "/home/user", outside = r + "/outside";
    // app/sub, app/not/yet/created and real-app/cache are left out, so some cases use paths that
    // do not exist on disk.
    for (const QString &dir : {app + "/cache", home, outside, r + "/app2/cache", r + "/real-app"})
        ASSERT_TRUE(QDir().mkpath(dir));
    ASSERT_TRUE(QFile::link(outside, app + "/escape"));
    ASSERT_TRUE(QFile::link(r + "/real-app", r + "/app-link"));
    ASSERT_TRUE(QFile::link(app, app + "/cache/loop"));

    struct Case
    {
        QString profile, appFolder;
        bool allowed;
    };
    const Case cases[] = {
        {app + "/cache", app, true},
        {app + "/cache", app + '/', true},
        {app + "/sub/../cache", app, true},
        {app + "/not/yet/created", app, true},
        {r + "/app-link/cache", r + "/real-app", true}, // both sides resolved
        {r + "/real-app/cache", r + "/app-link/", true},
        {"", app, false},
        {"/", app, false},
        {"/", "/", false},
        {home, app, false},
        {home, r, false},        // the home folder, even inside the application folder
        {r + "/home", r, false}, // above the home folder
        {app, app, false},       // the application folder itself
        {app + "/.", app, false},
        {app + "/..", app, false},
        {outside, app, false},
        {app + "/escape", app, false}, // a link that leads out
        {app + "/escape/deeper", app, false},
        {app + "/cache/loop", app, false}, // a link back to the application folder
        {r + "/app2/cache", app, false},   // a sibling whose name starts the same
        {"relative/cache", app, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE((c.profile + " in " + c.appFolder).toStdString());
        // An empty answer means allowed, otherwise it is the reason. The home folder is passed in,
        // so the cases do not depend on the account running the test.
        const QString why = BrowserProfileFolder::refusal(c.profile, c.appFolder, home);
        EXPECT_EQ(why.isEmpty(), c.allowed) << why.toStdString();
    }
    // A refused folder is named in the reason.
    EXPECT_TRUE(BrowserProfileFolder::refusal(outside, app, home).contains(outside));
}
