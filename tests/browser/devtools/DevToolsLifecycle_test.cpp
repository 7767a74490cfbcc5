#include "browser/DevToolsTestSupport.h"
#include "browser/devtools/BrowserTempFolder.h"
#include "util/ServiceMetrics.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <QJsonArray>
#include <QJsonObject>
#include <algorithm>
#include <csignal>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/capability.h>
#include <memory>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace devtools_test;

namespace {

// Stands in for the browser: reports what it finds on its descriptors, then answers every
// command read from fd 3 on fd 4.
const char FakeBrowser[] = R"SH(
fd3=$(readlink /proc/$$/fd/3); fd4=$(readlink /proc/$$/fd/4)
mode3=$(awk '/^flags/ {print $2}' /proc/$$/fdinfo/3); mode4=$(awk '/^flags/ {print $2}' /proc/$$/fdinfo/4)
group=$(awk '{print $5}' /proc/$$/stat); sid=$(awk '{print $6}' /proc/$$/stat)
nice=$(awk '{print $19}' /proc/$$/stat); capbnd=$(awk '/^CapBnd/ {print $2}' /proc/$$/status)
others=""; for n in {5..64}; do [ -e /proc/$$/fd/$n ] && others+="$n "; done
printf '{"method":"Fake.fds","params":{"fd3":"%s","fd4":"%s","mode3":"%s","mode4":"%s","others":"%s","group":"%s","sid":"%s","nice":"%s","capbnd":"%s","pid":"%s","tag":"%s"}}\0' \
  "$fd3" "$fd4" "$mode3" "$mode4" "$others" "$group" "$sid" "$nice" "$capbnd" "$$" "${RZ_BROWSER_TAG:+yes}" >&4
while IFS= read -r -d '' message <&3; do
  [[ $message =~ \"id\":([0-9]+) ]] && printf '{"id":%s,"result":{"echo":true}}\0' "${BASH_REMATCH[1]}" >&4
done
)SH";

QString pipeName(int fd)
{
    struct stat info
    {
    };
    ::fstat(fd, &info);
    return QStringLiteral("pipe:[%1]").arg(info.st_ino);
}

TEST(DevToolsLifecycle, PipeEndsSitOnDescriptors3And4OfTheBrowser)
{
    // With 3 and 4 free, new pipes get exactly those numbers: the case where a careless dup2
    // would close one end with the other.
    const int saved3 = ::fcntl(3, F_DUPFD_CLOEXEC, 200);
    const int saved4 = ::fcntl(4, F_DUPFD_CLOEXEC, 200);
    ::close(3);
    ::close(4);
    ChromiumProcess process;
    process.setNiceness(5);
    const int ownNice = ::getpriority(PRIO_PROCESS, int(::gettid()));
    QString error;
    const bool started =
        process.start("/bin/bash", {"-c", FakeBrowser, "--remote-debugging-pipe"}, &error);
    const bool lowFdsFree = ::fcntl(3, F_GETFD) < 0 && ::fcntl(4, F_GETFD) < 0;
    for (const auto &[saved, target] : {std::pair{saved3, 3}, std::pair{saved4, 4}})
        if (saved >= 0) {
            ::dup3(saved, target, O_CLOEXEC);
            ::close(saved);
        }
    ASSERT_TRUE(started) << error.toStdString();
    EXPECT_TRUE(lowFdsFree) << "our pipe ends were left on descriptors 3 or 4";

    const int readFd = process.takeReadFd();
    const int writeFd = process.takeWriteFd();
    const QString replyPipe = pipeName(readFd), commandPipe = pipeName(writeFd);
    DevToolsConnection connection;
    QJsonObject found;
    QObject::connect(
        &connection, &DevToolsConnection::eventReceived,
        [&](const QString &, const QJsonObject &params, const QString &) { found = params; });
    connection.open(readFd, writeFd);
    ASSERT_TRUE(waitUntil([&] { return !found.isEmpty(); }));
    EXPECT_EQ(found.value("fd3").toString(), commandPipe);
    EXPECT_EQ(found.value("fd4").toString(), replyPipe);
    EXPECT_EQ(found.value("mode3").toString().toInt(nullptr, 8) & O_ACCMODE, O_RDONLY);
    EXPECT_EQ(found.value("mode4").toString().toInt(nullptr, 8) & O_ACCMODE, O_WRONLY);
    EXPECT_EQ(found.value("others").toString(), "") << "descriptors leaked into the browser";
    EXPECT_EQ(found.value("group").toString(), found.value("pid").toString())
        << "not its own process group";
    // A session of its own would be a scheduling group of its own, beside the server's.
    EXPECT_EQ(found.value("sid").toString(), QString::number(getsid(0)));
    // Below us by the niceness asked for; as root also unable to climb back.
    EXPECT_EQ(found.value("nice").toString().toInt(), std::min(ownNice + 5, 19));
    EXPECT_EQ(::getpriority(PRIO_PROCESS, int(::gettid())), ownNice) << "our own priority moved";
    const unsigned long long niceCap = 1ULL << CAP_SYS_NICE;
    if (::geteuid() == 0)
        EXPECT_EQ(found.value("capbnd").toString().toULongLong(nullptr, 16) & niceCap, 0u);
    EXPECT_EQ(found.value("tag").toString(), "yes");

    bool echoed = false;
    connection.send("Browser.getVersion", {}, {}, [&](const DevToolsReply &r) { echoed = r.ok; });
    ASSERT_TRUE(waitUntil([&] { return echoed; }));

    bool finished = false;
    QObject::connect(&process, &ChromiumProcess::finished, [&] { finished = true; });
    connection.close("test over"); // the fake sees the end of its input and exits
    EXPECT_TRUE(waitUntil([&] { return finished; }));
    EXPECT_FALSE(process.isRunning());
}

TEST(DevToolsLifecycle, StartRefusesMissingBrowsersAndDebuggingPorts)
{
    const struct
    {
        QString executable;
        QStringList arguments;
        const char *errorPart;
    } cases[] = {
        {"/nonexistent/chromium", {}, "not found"},
        {ChromiumExecutable, {"--remote-debugging-port=9222"}, "never a debugging port"},
        {ChromiumExecutable,
         {"--headless", "--remote-debugging-address=0.0.0.0"},
         "never a debugging port"},
    };
    for (const auto &c : cases) {
        ChromiumProcess process;
        QString error;
        EXPECT_FALSE(process.start(c.executable, c.arguments, &error));
        EXPECT_TRUE(error.contains(c.errorPart)) << error.toStdString();
        EXPECT_EQ(process.pid(), 0);
    }
}

// A command the page never answers: it stays pending until the browser goes.
void sendNeverAnswered(BrowserUnderTest &b, QStringList &log)
{
    const QJsonObject params{{"expression", "new Promise(() => {})"}, {"awaitPromise", true}};
    b.browser.connection()->send(
        "Runtime.evaluate", params, b.browser.page()->sessionId(),
        [&log](const DevToolsReply &r) { log << (r.ok ? "pending:ok" : "pending:failed"); },
        DevToolsConnection::NoTimeout);
}

TEST(DevToolsLifecycle, KilledBrowserIsReportedGoneOnceAndPendingCommandsFail)
{
    BrowserUnderTest b;
    ASSERT_TRUE(b.ready()) << b.error.toStdString();
    QStringList log;
    QObject::connect(&b.browser, &ChromiumBrowser::gone, [&](const QString &) { log << "gone"; });
    QObject::connect(&b.browser, &ChromiumBrowser::closed, [&] { log << "closed"; });
    sendNeverAnswered(b, log);
    ASSERT_TRUE(b.evaluate("1").ok); // the pending command has reached the page
    const auto processes = snapshot(*b.browser.process());
    const ServiceMetrics &metrics = ServiceMetrics::instance();
    const auto crashes = metrics.browserUnexpectedEnds();
    EXPECT_GE(metrics.browsersRunning(), 1u);
    // The browser keeps its scratch in a temporary folder of its own, not the shared one.
    const QString temp = b.browser.process()->scratchDir();
    ASSERT_TRUE(temp.startsWith(QDir::tempPath() + "/rz-browser-")) << temp.toStdString();
    EXPECT_FALSE(QDir(temp).entryList({"org.chromium.Chromium.*"}, QDir::Dirs).isEmpty());

    ASSERT_EQ(::kill(pid_t(b.browser.process()->pid()), SIGKILL), 0);
    ASSERT_TRUE(waitUntil([&] { return log.contains("closed"); }));
    EXPECT_EQ(log, (QStringList{"gone", "pending:failed", "closed"}));
    EXPECT_EQ(stillAlive(processes), QList<qint64>{});
    EXPECT_FALSE(QFileInfo::exists(temp)) << "left behind: " << temp.toStdString();
    EXPECT_EQ(metrics.browserUnexpectedEnds(), crashes + 1);
    EXPECT_EQ(metrics.browsersRunning(), 0u);

    const DevToolsReply late = b.evaluate("1");
    EXPECT_FALSE(late.ok);
}

// A gateway killed outright cannot clean up: the next one removes what its browsers left,
// and nothing of a gateway that still runs or of anybody else.
TEST(DevToolsLifecycle, TemporaryFoldersOfKilledGatewaysAreRemoved)
{
    QProcess ended;
    ended.start("/bin/true", {});
    ASSERT_TRUE(ended.waitForFinished());
    const QString deadPid = QString::number(ended.processId() ? ended.processId() : 999999);
    QDir temp(QDir::tempPath());
    const QString dead = "rz-browser-" + deadPid + "-t3stA1", deadFile = dead + "/inside/x";
    const QString mine = "rz-browser-" + QString::number(::getpid()) + "-t3stB2";
    const QString init = "rz-browser-1-t3stC3", foreign = "rz-browser-x-t3stD4";
    for (const QString &name : {dead + "/inside", mine, init, foreign})
        ASSERT_TRUE(temp.mkpath(name));
    QFile file(temp.filePath(deadFile));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();

    BrowserTempFolder::removeStale();
    EXPECT_FALSE(temp.exists(dead));
    for (const QString &kept : {mine, init, foreign}) {
        EXPECT_TRUE(temp.exists(kept)) << kept.toStdString();
        temp.rmdir(kept);
    }
}

TEST(DevToolsLifecycle, CloseEndsEveryProcessOfTheBrowser)
{
    BrowserUnderTest b({}, false); // started on the new-tab page, which attach replaces
    ASSERT_TRUE(b.ready()) << b.error.toStdString();
    const auto pages = [&] {
        const DevToolsReply targets = b.wait(
            [&](auto done) { b.browser.connection()->send("Target.getTargets", {}, {}, done); });
        QStringList urls;
        for (const QJsonValue &target : targets.result.value("targetInfos").toArray())
            if (target["type"] == "page")
                urls << target["url"].toString();
        return urls;
    };
    // The replaced page closes asynchronously.
    EXPECT_TRUE(waitUntil([&] { return pages() == QStringList{"about:blank"}; }))
        << pages().join(' ').toStdString();
    ASSERT_TRUE(b.navigate("data:text/html,<title>x</title>").ok);
    const auto processes = snapshot(*b.browser.process());
    // The browser, its zygotes and renderers, and helpers such as the crash handler that
    // leave its process group: all must be known.
    EXPECT_GE(processes.size(), 4);

    QStringList log;
    QObject::connect(&b.browser, &ChromiumBrowser::gone, [&](const QString &) { log << "gone"; });
    sendNeverAnswered(b, log);
    const auto crashes = ServiceMetrics::instance().browserUnexpectedEnds();
    ASSERT_TRUE(b.closeAndWait());
    EXPECT_EQ(log, QStringList{"pending:failed"});
    EXPECT_EQ(stillAlive(processes), QList<qint64>{});
    EXPECT_EQ(ServiceMetrics::instance().browserUnexpectedEnds(), crashes) << "a close is no crash";
    EXPECT_EQ(ServiceMetrics::instance().browsersRunning(), 0u);
}

// Stands in for a browser that ignores Browser.close and SIGTERM, with one helper in its group
// and one that left its group (as the crash handler does).
const char StubbornBrowser[] = R"SH(
trap '' TERM
sleep 600 &
setsid sleep 601 &
while IFS= read -r -d '' message <&3; do
  [[ $message =~ \"id\":([0-9]+) ]] && printf '{"id":%s,"result":{}}\0' "${BASH_REMATCH[1]}" >&4
done
sleep 600
)SH";

TEST(DevToolsLifecycle, CloseEscalatesToKillingEveryProcessOfAStubbornBrowser)
{
    ChromiumBrowser browser;
    browser.setCloseGrace(200, 200);
    QString error;
    ASSERT_TRUE(
        browser.start("/bin/bash", {"-c", StubbornBrowser, "--remote-debugging-pipe"}, &error))
        << error.toStdString();
    const qint64 main = browser.process()->pid();
    // Both helpers started, and the second one has left the process group.
    QList<QPair<qint64, qint64>> processes;
    const auto outsideGroup = [&](const auto &p) {
        const auto entry = ProcessTable::entry(p.first);
        return entry && entry->group != main;
    };
    ASSERT_TRUE(waitUntil([&] {
        processes = snapshot(*browser.process());
        return processes.size() == 3 &&
               std::count_if(processes.begin(), processes.end(), outsideGroup) == 1;
    })) << "the helper outside the process group was not found";

    bool gone = false, closed = false;
    QObject::connect(&browser, &ChromiumBrowser::gone, [&] { gone = true; });
    QObject::connect(&browser, &ChromiumBrowser::closed, [&] { closed = true; });
    browser.close();
    ASSERT_TRUE(waitUntil([&] { return closed; }));
    EXPECT_FALSE(gone);
    EXPECT_EQ(stillAlive(processes), QList<qint64>{});
}

TEST(DevToolsLifecycle, DestroyingARunningBrowserLeavesNoProcess)
{
    auto b = std::make_unique<BrowserUnderTest>();
    ASSERT_TRUE(b->ready()) << b->error.toStdString();
    const auto processes = snapshot(*b->browser.process());
    ASSERT_GE(processes.size(), 2);
    b.reset();
    EXPECT_EQ(stillAlive(processes), QList<qint64>{});
}

TEST(DevToolsLifecycle, ProxyCredentialsGoToTheProxyOnly)
{
    const QByteArray user = "rz-user", password = "s3cret:pw";
    TestHttpServer proxy;
    proxy.requireProxyCredentials(user, password);
    proxy.route("/login", {200, "Content-Type: text/html\r\n", "<title>through proxy</title>"});
    proxy.route("/private", {401, "WWW-Authenticate: Basic realm=\"site\"\r\n", "site login"});
    BrowserUnderTest b({QStringLiteral("--proxy-server=http://127.0.0.1:%1").arg(proxy.port()),
                        QStringLiteral("--proxy-bypass-list=<-loopback>")});
    ASSERT_TRUE(b.ready()) << b.error.toStdString();
    DevToolsPage *page = b.browser.page();
    QStringList log;
    QObject::connect(page, &DevToolsPage::proxyAuthenticationFailed,
                     [&](const QString &url) { log << "refused:" + url; });
    QObject::connect(page, &DevToolsPage::titleChanged,
                     [&](const QString &title) { log << "title:" + title; });

    // Wrong credentials are given once, then the request is cancelled instead of looping.
    ASSERT_TRUE(b.wait([&](auto done) { page->setProxyCredentials(user, "wrong", done); }).ok);
    b.navigate("http://gateway.test/login");
    ASSERT_TRUE(waitUntil([&] { return log.contains("refused:http://gateway.test/login"); }));

    ASSERT_TRUE(b.wait([&](auto done) { page->setProxyCredentials(user, password, done); }).ok);
    ASSERT_TRUE(b.navigate("http://gateway.test/login").ok);
    ASSERT_TRUE(waitUntil([&] { return log.contains("title:through proxy"); }));
    EXPECT_EQ(proxy.requests.last().headers.value("proxy-authorization"),
              "Basic " + (user + ':' + password).toBase64());

    // A web server asking for a login never receives the proxy's credentials.
    b.navigate("http://gateway.test/private");
    ASSERT_TRUE(waitUntil([&] {
        return std::any_of(proxy.requests.begin(), proxy.requests.end(),
                           [](const auto &r) { return r.path() == "/private"; });
    }));
    ASSERT_TRUE(b.evaluate("1").ok);
    for (const auto &request : proxy.requests)
        EXPECT_FALSE(request.headers.contains("authorization")) << request.target.toStdString();
}

} // namespace
