#include "browser/DevToolsTestSupport.h"
#include "browser/devtools/PageWatchdog.h"
#include "browser/devtools/ProcessTable.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <array>
#include <csignal>
#include <gtest/gtest.h>
#include <memory>
#include <sched.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace devtools_test;

namespace {

// One headless browser shared by the page tests (run as one program, they launch it once).
class DevToolsPageTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { shared = new BrowserUnderTest; }
    static void TearDownTestSuite()
    {
        shared->closeAndWait();
        delete shared;
        shared = nullptr;
    }
    void SetUp() override
    {
        ASSERT_TRUE(shared->ready()) << shared->error.toStdString();
        page = shared->browser.page();
        context = std::make_unique<QObject>();
        QObject::connect(page, &DevToolsPage::consoleMessage, context.get(),
                         [this](const QString &level, const QString &text) {
                             log << QStringLiteral("console:%1:%2").arg(level, text);
                         });
        QObject::connect(page, &DevToolsPage::titleChanged, context.get(),
                         [this](const QString &title) { log << "title:" + title; });
        QObject::connect(page, &DevToolsPage::loaded, context.get(), [this] { ++loads; });
    }
    void TearDown() override { context.reset(); }

    // Navigates and waits until the new document has loaded.
    DevToolsReply open(const QString &url)
    {
        const int before = loads;
        const DevToolsReply reply = shared->navigate(url);
        if (reply.ok && !waitUntil([&] { return loads > before; }))
            return DevToolsReply::failure(QStringLiteral("no load event"));
        return reply;
    }
    static QString dataUrl(const QByteArray &html)
    {
        return QStringLiteral("data:text/html;charset=utf-8,") +
               QString::fromLatin1(QUrl::toPercentEncoding(html));
    }

    static BrowserUnderTest *shared;
    DevToolsPage *page = nullptr;
    std::unique_ptr<QObject> context;
    QStringList log;
    int loads = 0;
};

BrowserUnderTest *DevToolsPageTest::shared = nullptr;

TEST_F(DevToolsPageTest, EvaluationReturnsValuesAndReportsExceptions)
{
    struct Case
    {
        const char *script;
        const char *expectedJson; // the value, or nullptr when an error is expected
        const char *errorPart;
    };
    const Case cases[] = {
        {"1 + 2", "3", nullptr},
        {"'a' + 'b'", "\"ab\"", nullptr},
        {"({list: [1, 'two', null], flag: true})", R"({"list":[1,"two",null],"flag":true})",
         nullptr},
        {"'é 😀 \\u0000 end'", "\"é 😀 \\u0000 end\"", nullptr}, // a NUL inside a value
        {"throw new Error('boom')", nullptr, "boom"},
        {"(", nullptr, "SyntaxError"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.script);
        const DevToolsReply reply = shared->evaluate(QString::fromUtf8(c.script));
        if (c.expectedJson) {
            ASSERT_TRUE(reply.ok) << reply.errorMessage.toStdString();
            const QJsonValue expected =
                QJsonDocument::fromJson(QByteArray("[") + c.expectedJson + "]").array().at(0);
            EXPECT_EQ(reply.value(), expected);
        } else {
            EXPECT_FALSE(reply.ok);
            EXPECT_TRUE(reply.errorMessage.contains(QLatin1String(c.errorPart)))
                << reply.errorMessage.toStdString();
        }
    }

    const DevToolsReply big = shared->evaluate("'x'.repeat(5 * 1024 * 1024)");
    ASSERT_TRUE(big.ok) << big.errorMessage.toStdString();
    EXPECT_EQ(big.value().toString().size(), 5 * 1024 * 1024);

    // A script run without waiting is still run before the next one.
    page->evaluate("window.rzCounter = 41");
    EXPECT_EQ(shared->evaluate("++window.rzCounter").value().toInt(), 42);
}

// A page working through a long queue of scripts (a burst of sends) answers the watchdog's
// probe only after them, long past its deadline; it answered every script meanwhile, so it is
// busy, not hung, and must not be taken for a dead one.
TEST_F(DevToolsPageTest, WatchdogTakesABusyPageForALiveOne)
{
    PageWatchdog dog(page);
    dog.setTiming(100, 2000); // a browser below others' priority may pause a while between answers
    QStringList reports;
    QObject::connect(&dog, &PageWatchdog::unresponsive, context.get(),
                     [&](const QString &reason) { reports << reason; });
    dog.start();
    waitUntil([] { return false; }, 300); // the first probe has come back
    constexpr int kScripts = 300;         // about 6 s of work, three deadlines
    int answered = 0;
    for (int i = 0; i < kScripts; ++i)
        page->evaluate(QStringLiteral("{ const end = Date.now() + 20; while (Date.now() < end); }"),
                       [&](const DevToolsReply &) { ++answered; });
    ASSERT_TRUE(waitUntil([&] { return answered == kScripts; }, 60000));
    waitUntil([] { return false; }, 500);
    EXPECT_TRUE(reports.isEmpty()) << reports.join(" | ").toStdString();
    EXPECT_TRUE(dog.isActive());
    dog.stop();
}

// Two busy processes on one processor, the second at nice 10 as the browser runs: it gets a
// tenth of the processor and waits for it the rest of the time, as on a machine busy with
// other work.
class StarvedProcess
{
public:
    StarvedProcess()
    {
        cpu_set_t allowed;
        CPU_ZERO(&allowed);
        sched_getaffinity(0, sizeof allowed, &allowed);
        int cpu = 0;
        while (cpu < CPU_SETSIZE && !CPU_ISSET(cpu, &allowed))
            ++cpu;
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(cpu, &one);
        for (pid_t &pid : m_pids) {
            pid = ::fork();
            if (pid == 0) {
                [[maybe_unused]] static volatile int sink = 0;
                for (;;)
                    sink = 1; // a store the compiler keeps: the loop spins
            }
            sched_setaffinity(pid, sizeof one, &one);
        }
        setpriority(PRIO_PROCESS, id_t(m_pids[1]), 10);
    }
    ~StarvedProcess()
    {
        for (const pid_t pid : m_pids) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
    }
    qint64 pid() const { return m_pids[1]; }

private:
    std::array<pid_t, 2> m_pids{};
};

// A page that answers nothing is unresponsive after the deadline, not counting the time the
// browser's processes spent waiting for a processor.
TEST_F(DevToolsPageTest, WatchdogSetsApartTimeTheBrowserWaitedForAProcessor)
{
    struct Case
    {
        const char *name;
        bool starved;
        int silentMs;
        bool reported;
    };
    constexpr int kDeadline = 300;
    // Starved, the watched process runs a tenth of the time: 1.2 s of silence count as about
    // 0.15 s, 4.5 s as about 0.5 s.
    const Case cases[] = {
        {"silent, nobody waiting", false, 1200, true},
        {"silent while starved", true, 1200, false},
        {"silent for long while starved", true, 4500, true},
    };
    StarvedProcess starved;
    ASSERT_TRUE(ProcessTable::runQueueWaitNs(starved.pid())) << "no schedstat here";
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        PageWatchdog dog(page);
        dog.setTiming(100, kDeadline);
        if (c.starved)
            dog.setWatchedProcesses([&] { return QList<qint64>{starved.pid()}; });
        QStringList reports;
        QElapsedTimer silence;
        qint64 reportedAfter = -1;
        QObject::connect(&dog, &PageWatchdog::unresponsive, context.get(), [&](const QString &r) {
            reports << r;
            reportedAfter = silence.elapsed();
        });
        dog.start();
        waitUntil([] { return false; }, 300); // the first probe has come back
        bool done = false;
        silence.start();
        page->evaluate(QStringLiteral("{ const end = Date.now() + %1; while (Date.now() < end); }")
                           .arg(c.silentMs),
                       [&](const DevToolsReply &) { done = true; });
        ASSERT_TRUE(waitUntil([&] { return done; }, 60000));
        waitUntil([] { return false; }, 300);
        EXPECT_EQ(!reports.isEmpty(), c.reported) << reports.join(" | ").toStdString();
        if (c.reported && c.starved) {
            EXPECT_GT(reportedAfter, 3 * kDeadline) << "the waits were not set apart";
        }
        dog.stop();
    }
}

TEST_F(DevToolsPageTest, ConsoleLinesAndTitleChangesArriveInTheirOrder)
{
    const QByteArray html = R"HTML(<title>one</title>
<iframe srcdoc="<script>document.title='frame'</script>" onload="go()"></iframe>
<script>
function go() {
  console.log('first');
  document.title = 'two';
  console.log('second', 2, true, null, undefined);
  console.warn('warned');
  document.title = 'three';
  document.title = 'four';
  setTimeout(function () {
    document.querySelector('title').textContent = 'five';
    setTimeout(function () { console.log('done'); }, 0);
  }, 0);
}
</script>)HTML";
    ASSERT_TRUE(shared->navigate(dataUrl(html)).ok);
    ASSERT_TRUE(waitUntil([&] { return log.contains("console:log:done"); }));
    EXPECT_EQ(log,
              (QStringList{"title:one", "console:log:first", "title:two",
                           "console:log:second 2 true null undefined", "console:warning:warned",
                           "title:three", "title:four", "title:five", "console:log:done"}));
}

TEST_F(DevToolsPageTest, NavigationReloadHeadersAndUserAgentReachTheServer)
{
    TestHttpServer server;
    server.route("/page", {200, "Content-Type: text/html\r\n", "<title>served</title><p>hi</p>"});
    const auto pageRequests = [&] {
        QList<TestHttpServer::Request> found;
        for (const auto &request : server.requests)
            if (request.path() == "/page")
                found << request;
        return found;
    };

    ASSERT_TRUE(
        shared->wait([&](auto done) {
                  page->setExtraHttpHeaders({{"X-Rz-Test", "yes"}}, done);
              })
            .ok);
    const DevToolsReply navigated = open(server.url("/page"));
    ASSERT_TRUE(navigated.ok) << navigated.errorMessage.toStdString();
    EXPECT_TRUE(log.contains("title:served"));
    ASSERT_EQ(pageRequests().size(), 1);
    EXPECT_EQ(pageRequests()[0].headers.value("x-rz-test"), "yes");
    EXPECT_EQ(pageRequests()[0].headers.value("user-agent"), DesktopUserAgent.toLatin1());
    EXPECT_FALSE(shared->evaluate("navigator.userAgent").value().toString().contains("Headless"));

    // The page is cacheable for an hour; a reload ignoring the cache still asks the server.
    ASSERT_TRUE(shared->wait([&](auto done) { page->reload(true, done); }).ok);
    ASSERT_TRUE(waitUntil([&] { return pageRequests().size() == 2; }));
    EXPECT_EQ(pageRequests()[1].headers.value("cache-control"), "no-cache");

    ASSERT_TRUE(shared->wait([&](auto done) { page->setExtraHttpHeaders({}, done); }).ok);
    ASSERT_TRUE(open(server.url("/page?again")).ok);
    ASSERT_EQ(pageRequests().size(), 3);
    EXPECT_FALSE(pageRequests()[2].headers.contains("x-rz-test"));

    QTcpServer closed;
    closed.listen(QHostAddress::LocalHost);
    const QString nobodyListens = QStringLiteral("http://127.0.0.1:%1/").arg(closed.serverPort());
    closed.close();
    const DevToolsReply refused = shared->navigate(nobodyListens);
    EXPECT_FALSE(refused.ok);
    EXPECT_TRUE(refused.errorMessage.contains("ERR_CONNECTION_REFUSED"))
        << refused.errorMessage.toStdString();
}

TEST_F(DevToolsPageTest, ZoomStaysAcrossNavigationsAndScreenshotIsPng)
{
    const QString zoom = QStringLiteral("document.documentElement.style.zoom");
    ASSERT_TRUE(open(dataUrl("<p>zoom</p>")).ok);
    page->setZoom(0.7); // replaced at once: its new-document script must not linger
    ASSERT_TRUE(shared->wait([&](auto done) { page->setZoom(0.5, done); }).ok);
    EXPECT_EQ(shared->evaluate(zoom).value().toString(), "0.5");
    ASSERT_TRUE(open(dataUrl("<p>next</p>")).ok);
    EXPECT_EQ(shared->evaluate(zoom).value().toString(), "0.5");

    ASSERT_TRUE(shared->wait([&](auto done) { page->setZoom(1, done); }).ok);
    EXPECT_EQ(shared->evaluate(zoom).value().toString(), "");
    ASSERT_TRUE(open(dataUrl("<p>last</p>")).ok);
    EXPECT_EQ(shared->evaluate(zoom).value().toString(), "");

    QByteArray png;
    const DevToolsReply shot = shared->wait([&](auto done) {
        page->captureScreenshot([&png, done](const DevToolsReply &r, const QByteArray &bytes) {
            png = bytes;
            done(r);
        });
    });
    ASSERT_TRUE(shot.ok) << shot.errorMessage.toStdString();
    EXPECT_TRUE(png.startsWith("\x89PNG\r\n\x1a\n"));
    EXPECT_GT(png.size(), 100);
}

} // namespace
