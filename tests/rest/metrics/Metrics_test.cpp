// GET /metrics: the exposition text (read back by prometheus_client's parser and strict checks
// of our own), the request counters behind it, and who may read it.
#include "rest/ApiTestServer.h"
#include "rest/api/MetricsController.h"
#include "rest/api/Router.h"
#include "rest/auth/TokenAuthenticator.h"
#include "rest/metrics/MetricsText.h"
#include "rest/metrics/RouteMetrics.h"
#include "util/ServiceMetrics.h"

#include <QHostAddress>
#include <QNetworkInterface>
#include <QProcess>
#include <map>
#include <thread>

namespace {

using Labels = std::map<std::string, std::string>;

// The checker's verdict on a text: exit status, its complaint, and the samples it read.
struct Checked
{
    int exitCode = -1;
    std::string complaint;
    std::map<std::pair<std::string, Labels>, double> samples;
    nlohmann::json types;

    // A sample's value, 0 when the series is absent (a counter that has not counted yet).
    double operator()(const std::string &name, const Labels &labels = {}) const
    {
        const auto it = samples.find({name, labels});
        return it == samples.end() ? 0 : it->second;
    }
    bool has(const std::string &name, const Labels &labels = {}) const
    {
        return samples.count({name, labels}) > 0;
    }
};

Checked check(const std::string &text)
{
    QProcess python;
    python.start("/usr/bin/python3", {RZ_SOURCE_DIR "/tests/support/check_metrics.py"});
    Checked out;
    if (!python.waitForStarted(30000))
        return out;
    python.write(text.data(), qint64(text.size()));
    python.closeWriteChannel();
    if (!python.waitForFinished(60000)) {
        python.kill();
        python.waitForFinished();
        return out;
    }
    out.exitCode = python.exitStatus() == QProcess::NormalExit ? python.exitCode() : -1;
    out.complaint = python.readAllStandardError().toStdString();
    if (out.exitCode != 0)
        return out;
    const auto json = nlohmann::json::parse(python.readAllStandardOutput().toStdString());
    for (const auto &sample : json.at("samples"))
        out.samples[{sample[0].get<std::string>(), sample[1].get<Labels>()}] =
            sample[2].get<double>();
    out.types = json.at("types");
    return out;
}

Checked checkedOk(const std::string &text)
{
    Checked checked = check(text);
    EXPECT_EQ(checked.exitCode, 0) << checked.complaint << "\n" << text;
    return checked;
}

// ---- the text format ------------------------------------------------------------------------

TEST(MetricsTextTest, EscapesLabelsAndHelpAndWritesNumbersAsTheFormatDoes)
{
    EXPECT_EQ(MetricsText::escapeLabelValue("a\"b\\c\nd"), "a\\\"b\\\\c\\nd");
    EXPECT_EQ(MetricsText::escapeHelp("x\\y\nz\"q"), "x\\\\y\\nz\"q");
    const std::pair<double, const char *> numbers[] = {
        {0.0005, "0.0005"},   {1, "1"},           {10, "10"},
        {2.5, "2.5"},         {1e-9, "1e-09"},    {1.0 / 0.0, "+Inf"},
        {-1.0 / 0.0, "-Inf"}, {0.0 / 0.0, "NaN"}, {123456789012.0, "123456789012"},
    };
    for (const auto &[value, text] : numbers)
        EXPECT_EQ(MetricsText::number(value), text);

    // What a real parser reads back is what went in.
    const std::string tricky = "r\u00e9seau \"x\" \\ {a=\"b\"}\nnext";
    MetricsText out;
    out.family("t_total", "counter", "help with \\ and\nnew line");
    out.sample("t_total", {{"route", tricky}, {"code", "200"}}, std::uint64_t(7));
    out.sample("t_total", {{"route", "plain"}, {"code", "200"}},
               std::uint64_t(18446744073709551615u));
    const Checked checked = checkedOk(out.text());
    EXPECT_EQ(checked("t_total", {{"route", tricky}, {"code", "200"}}), 7);
    EXPECT_EQ(checked("t_total", {{"route", "plain"}, {"code", "200"}}), 18446744073709551615.0);
}

// The checker must refuse what a scraper would choke on, or the tests below prove nothing.
TEST(MetricsTextTest, CheckerRefusesBrokenTexts)
{
    const std::string help = "# HELP h x\n# TYPE h histogram\n";
    const std::pair<const char *, std::string> broken[] = {
        {"no TYPE", "a_total 1\n"},
        {"TYPE without HELP", "# TYPE a_total counter\na_total 1\n"},
        {"counter without _total", "# HELP a x\n# TYPE a counter\na 1\n"},
        {"family twice", "# HELP a x\n# TYPE a gauge\na 1\n# HELP a x\n# TYPE a gauge\n"},
        {"series twice", "# HELP a x\n# TYPE a gauge\na{l=\"1\"} 1\na{l=\"1\"} 2\n"},
        {"sample of another family", "# HELP a x\n# TYPE a gauge\nb 1\n"},
        {"bad escape", "# HELP a x\n# TYPE a gauge\na{l=\"\\q\"} 1\n"},
        {"unquoted label", "# HELP a x\n# TYPE a gauge\na{l=1} 1\n"},
        {"no value", "# HELP a x\n# TYPE a gauge\na{l=\"1\"}\n"},
        {"no final line feed", "# HELP a x\n# TYPE a gauge\na 1"},
        {"not cumulative",
         help + "h_bucket{le=\"1\"} 3\nh_bucket{le=\"+Inf\"} 2\nh_sum 1\nh_count 2\n"},
        {"+Inf differs from count",
         help + "h_bucket{le=\"1\"} 1\nh_bucket{le=\"+Inf\"} 2\nh_sum 1\nh_count 3\n"},
        {"no +Inf bucket", help + "h_bucket{le=\"1\"} 1\nh_sum 1\nh_count 1\n"},
        {"buckets out of order",
         help + "h_bucket{le=\"2\"} 1\nh_bucket{le=\"1\"} 1\nh_bucket{le=\"+Inf\"} 1\nh_sum 1\n"
                "h_count 1\n"},
    };
    for (const auto &[what, text] : broken)
        EXPECT_EQ(check(text).exitCode, 1) << what;
    EXPECT_EQ(check(help + "h_bucket{le=\"1\"} 1\nh_bucket{le=\"+Inf\"} 2\nh_sum 3\nh_count 2\n")
                  .exitCode,
              0);
}

// ---- one route's counters -------------------------------------------------------------------

TEST(RouteMetricsTest, LatencyLandsInTheFirstBucketThatHoldsItAndOddStatusesCountAs500)
{
    using std::chrono::nanoseconds;
    struct Case
    {
        nanoseconds elapsed;
        std::size_t firstBucket; // index into kBuckets; kBuckets.size(): only +Inf
    };
    const Case cases[] = {
        {nanoseconds(-5), 0}, // a clock step backwards counts as nothing
        {nanoseconds(0), 0},
        {nanoseconds(500'000), 0}, // exactly 0.0005 s: le is inclusive
        {nanoseconds(500'001), 1},
        {nanoseconds(30'000'000), 6}, // 0.03 s: above 0.025, within 0.05
        {nanoseconds(10'000'000'000), 13},
        {nanoseconds(10'000'000'001), 14},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.elapsed.count());
        RouteMetrics metrics;
        metrics.record(204, c.elapsed);
        const RouteMetrics::Histogram h = metrics.histogram();
        for (std::size_t i = 0; i < h.cumulative.size(); ++i)
            EXPECT_EQ(h.cumulative[i], i >= c.firstBucket ? 1u : 0u) << "bucket " << i;
        EXPECT_EQ(metrics.replies(204), 1u);
    }
    RouteMetrics metrics;
    for (const int status : {0, 99, 600, 1000, -1, 500})
        metrics.record(status, nanoseconds(0));
    EXPECT_EQ(metrics.replies(500), 6u);
    EXPECT_EQ(metrics.histogram().count(), 6u);
    metrics.record(200, std::chrono::milliseconds(1500));
    EXPECT_DOUBLE_EQ(metrics.histogram().sumSeconds, 1.5);
}

// ---- the router -----------------------------------------------------------------------------

class AcceptsGood : public RestAuthenticator
{
public:
    std::optional<RestResponse> check(const RestRequest &request) override
    {
        if (TokenAuthenticator::presentedToken(request) == "good")
            return std::nullopt;
        return TokenAuthenticator::unauthorized();
    }
};

HttpRequest request(const std::string &method, const std::string &target,
                    const std::string &headers = {})
{
    HttpRequest r;
    r.method_string(method);
    r.target(target);
    r.version(11);
    r.set("Host", "127.0.0.1:2023"); // as a client on this machine names it
    // "Name: value" lines, separated by CR LF.
    for (size_t at = 0; at < headers.size();) {
        size_t end = headers.find("\r\n", at);
        if (end == std::string::npos)
            end = headers.size();
        const std::string line = headers.substr(at, end - at);
        r.set(line.substr(0, line.find(':')), line.substr(line.find(':') + 2));
        at = end + 2;
    }
    return r;
}

ClientInfo remote()
{
    return ClientInfo{"203.0.113.9", false, false};
}
ClientInfo local()
{
    return ClientInfo{"127.0.0.1", true, false};
}

class MetricsRouterTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        folder.write("www/site.css", "body{}");
        router.setStaticRoot(folder.file("www").toStdString());
        router.setErrorReporter([](const std::string &, const TErrorInfo &) {});
        router.addRoute("/a", [](const RestRequest &rq, RestResponse &rs) {
            rs.statusCode = rq.method() == TRequestType::rtPost ? 201 : 200;
        });
        router.addRoute(
            "/guarded", [](const RestRequest &, RestResponse &) {},
            RouteOptions{.needsToken = true, .ignoreCase = false, .blocking = false});
        router.addRoute("/boom", [](const RestRequest &, RestResponse &) {
            throw std::runtime_error("fault");
        });
        MetricsController::install(router, {});
    }

    Checked scrape()
    {
        const RestResponse reply = router.dispatch(request("GET", "/metrics"), local());
        EXPECT_EQ(reply.statusCode, 200) << reply.body;
        return checkedOk(reply.body);
    }

    TestFolder folder;
    Router router;
};

TEST_F(MetricsRouterTest, CountsByRegisteredRouteNeverByTheRawPath)
{
    router.setAuthenticator(std::make_shared<AcceptsGood>());
    const std::pair<HttpRequest, int> requests[] = {
        {request("GET", "/a"), 200},
        {request("GET", "/a?x=1"), 200},
        {request("POST", "/a"), 201},
        {request("GET", "/guarded"), 401},
        {request("GET", "/guarded", "Authorization: Bearer good"), 200},
        {request("GET", "/boom"), 500},
        {request("GET", "/site.css"), 200},
        {request("GET", "/nao-existe-1"), 404},
        {request("GET", "/nao-existe-2/x.css"), 404},
        {request("POST", "/outra"), 404},
        {request("GET", "/../../etc/passwd"), 403},
        {request("TRACE", "/a"), 405}, // refused before it reaches the route
    };
    for (const auto &[rq, status] : requests)
        EXPECT_EQ(router.dispatch(HttpRequest(rq), local()).statusCode, status) << rq.target();

    const Checked m = scrape();
    const std::string name = "rz_http_requests_total";
    EXPECT_EQ(m(name, {{"route", "/a"}, {"code", "200"}}), 2);
    EXPECT_EQ(m(name, {{"route", "/a"}, {"code", "201"}}), 1);
    EXPECT_EQ(m(name, {{"route", "/guarded"}, {"code", "401"}}), 1);
    EXPECT_EQ(m(name, {{"route", "/guarded"}, {"code", "200"}}), 1);
    EXPECT_EQ(m(name, {{"route", "/boom"}, {"code", "500"}}), 1);
    EXPECT_EQ(m(name, {{"route", "static"}, {"code", "200"}}), 1);
    EXPECT_EQ(m(name, {{"route", "other"}, {"code", "404"}}), 3);
    EXPECT_EQ(m(name, {{"route", "other"}, {"code", "403"}}), 1);
    EXPECT_EQ(m(name, {{"route", "other"}, {"code", "405"}}), 1);
    double total = 0;
    for (const auto &[key, value] : m.samples) {
        if (key.first != name)
            continue;
        total += value;
        const std::string route = key.second.at("route");
        EXPECT_TRUE(route == "/a" || route == "/guarded" || route == "/boom" || route == "static" ||
                    route == "other")
            << route;
    }
    EXPECT_EQ(total, 12);
    const std::string h = "rz_http_request_duration_seconds";
    EXPECT_EQ(m(h + "_count", {{"route", "/a"}}), 3);
    EXPECT_EQ(m(h + "_bucket", {{"route", "/a"}, {"le", "+Inf"}}), 3);
    EXPECT_EQ(m(h + "_count", {{"route", "other"}}), 5);
    EXPECT_FALSE(m.has(h + "_count", {{"route", "/metrics"}})) << "counted once its reply is ready";
    EXPECT_EQ(m.types.at(h), "histogram");
    EXPECT_EQ(scrape()(h + "_count", {{"route", "/metrics"}}), 1);
}

TEST_F(MetricsRouterTest, CountingOffCountsNothing)
{
    router.requestMetrics().setEnabled(false);
    router.dispatch(request("GET", "/a"), local());
    router.dispatch(request("GET", "/nada"), local());
    router.requestMetrics().setEnabled(true);
    const Checked m = scrape();
    EXPECT_FALSE(m.has("rz_http_requests_total", {{"route", "/a"}, {"code", "200"}}));
    EXPECT_FALSE(m.has("rz_http_requests_total", {{"route", "other"}, {"code", "404"}}));
}

TEST_F(MetricsRouterTest, LoopbackOrATokenElse401AndOnlyGet)
{
    router.setAuthenticator(std::make_shared<AcceptsGood>());
    struct Case
    {
        const char *what;
        std::string method, target, header;
        ClientInfo client;
        int status;
    };
    const Case cases[] = {
        {"loopback", "GET", "/metrics", "", local(), 200},
        {"loopback, IPv6", "GET", "/metrics", "", ClientInfo{"::1", true, false}, 200},
        {"remote", "GET", "/metrics", "", remote(), 401},
        {"remote, wrong token", "GET", "/metrics", "Authorization: Bearer bad", remote(), 401},
        {"remote, token", "GET", "/metrics", "Authorization: Bearer good", remote(), 200},
        {"remote, token parameter", "GET", "/metrics?token=good", "", remote(), 200},
        {"remote preflight", "OPTIONS", "/metrics", "", remote(), 405},
        // A rebound name or a page of another origin gets no loopback trust; a token still works.
        {"loopback, foreign Host", "GET", "/metrics", "Host: attacker.example", local(), 401},
        {"loopback, foreign Host, token", "GET", "/metrics",
         "Host: attacker.example\r\nAuthorization: Bearer good", local(), 200},
        {"loopback, localhost", "GET", "/metrics", "Host: localhost:9", local(), 200},
        {"loopback, cross-site page", "GET", "/metrics", "Sec-Fetch-Site: cross-site", local(),
         401},
        {"loopback, other origin", "GET", "/metrics", "Origin: http://127.0.0.1:1", local(), 401},
        {"loopback, own origin", "GET", "/metrics", "Origin: http://127.0.0.1:2023", local(), 200},
        {"POST", "POST", "/metrics", "", local(), 405},
        {"DELETE", "DELETE", "/metrics", "", local(), 405},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const RestResponse reply = router.dispatch(request(c.method, c.target, c.header), c.client);
        EXPECT_EQ(reply.statusCode, c.status);
        if (c.status == 200) {
            EXPECT_EQ(reply.contentType, "text/plain; version=0.0.4; charset=utf-8");
            EXPECT_NE(reply.body.find("# TYPE rz_http_requests_total counter\n"),
                      std::string::npos);
        } else {
            EXPECT_EQ(reply.body.find("rz_"), std::string::npos) << "no metrics in a refusal";
        }
    }
}

TEST_F(MetricsRouterTest, RemoteClientsAreRefusedWhenNoTokenLoginExists)
{
    const RestResponse reply = router.dispatch(request("GET", "/metrics"), remote());
    EXPECT_EQ(reply.statusCode, 403);
    EXPECT_EQ(nlohmann::json::parse(reply.body).at("status_code"), 403);
}

// ---- the running server ---------------------------------------------------------------------

std::string otherLocalAddress()
{
    for (const QHostAddress &address : QNetworkInterface::allAddresses())
        if (address.protocol() == QAbstractSocket::IPv4Protocol && !address.isLoopback())
            return address.toString().toStdString();
    return {};
}

class MetricsServerTest : public ApiTestServer
{
protected:
    void SetUp() override
    {
        folder.write("www/logo.png", "PNG");
        ApiTestServer::SetUp();
        MetricsController::Sources sources;
        sources.engineStatus = [this] { return link->state.load(); };
        sources.pendingOperations = [] { return std::size_t(42); };
        sources.pageScript = [this] { return link->pageScript(); };
        sources.webhooks = [] { return MetricsController::WebhookDepth{3, 1}; };
        MetricsController::install(server.router(), sources);
    }

    Checked scrape()
    {
        const auto reply = call("GET", "/metrics");
        EXPECT_EQ(reply.result_int(), 200) << reply.body();
        EXPECT_EQ(reply[boost::beast::http::field::content_type],
                  "text/plain; version=0.0.4; charset=utf-8");
        return checkedOk(reply.body());
    }
};

TEST_F(MetricsServerTest, CountsGoUpByExactlyTheRequestsMade)
{
    const std::string bearer = "Authorization: Bearer " + token() + "\r\n";
    const Checked before = scrape();
    const std::string form = "Content-Type: application/x-www-form-urlencoded\r\n";
    const std::string ok = "destinatario=11912345678&mensagem=ola";
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(call("POST", "/send", ok, form).result_int(), 401);
    // A body large enough to be kept on disk takes the other road through the router.
    EXPECT_EQ(call("POST", "/send", ok + "&x=" + std::string(1536 * 1024, 'a'), form).result_int(),
              401);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(call("POST", "/send", ok, form + bearer).result_int(), 403);
    EXPECT_EQ(call("POST", "/send", "mensagem=ola", form + bearer).result_int(), 400);
    EXPECT_EQ(call("POST", "/sendBase64", "{", bearer).result_int(), 400);
    EXPECT_EQ(call("GET", "/nao-existe").result_int(), 404);
    {
        HttpTestClient raw(server.port());
        raw.connect();
        raw.send("GARBAGE\r\n\r\n");
        EXPECT_EQ(raw.readResponse().result_int(), 400);
    }
    // Static files from several connections at once: no count may be lost.
    std::vector<std::thread> clients;
    std::atomic<int> served{0};
    for (int t = 0; t < 4; ++t)
        clients.emplace_back([&] {
            for (int i = 0; i < 25; ++i)
                served += call("GET", "/logo.png").result_int() == 200;
        });
    for (auto &client : clients)
        client.join();
    EXPECT_EQ(served.load(), 100);

    const Checked after = scrape();
    const auto grew = [&](const std::string &name, const Labels &labels) {
        return after(name, labels) - before(name, labels);
    };
    const std::string requests = "rz_http_requests_total";
    EXPECT_EQ(grew(requests, {{"route", "/send"}, {"code", "401"}}), 3);
    EXPECT_EQ(grew(requests, {{"route", "/send"}, {"code", "403"}}), 3);
    EXPECT_EQ(grew(requests, {{"route", "/send"}, {"code", "400"}}), 1);
    EXPECT_EQ(grew(requests, {{"route", "/sendBase64"}, {"code", "400"}}), 1);
    EXPECT_EQ(grew(requests, {{"route", "static"}, {"code", "200"}}), 100);
    EXPECT_EQ(grew(requests, {{"route", "other"}, {"code", "404"}}), 1);
    EXPECT_EQ(grew(requests, {{"route", "/metrics"}, {"code", "200"}}), 1); // the first scrape
    EXPECT_EQ(grew(requests, {{"route", "/GetToken"}, {"code", "200"}}), 0);
    EXPECT_EQ(grew("rz_http_rejected_requests_total", {{"code", "400"}}), 1);
    EXPECT_EQ(grew("rz_http_request_duration_seconds_count", {{"route", "/send"}}), 7);
    EXPECT_EQ(grew("rz_http_request_duration_seconds_count", {{"route", "static"}}), 100);
    EXPECT_EQ(grew("rz_sends_refused_total", {{"reason", "not_logged_in"}}), 3);
    EXPECT_EQ(grew("rz_sends_refused_total", {{"reason", "bad_parameters"}}), 2);
    EXPECT_EQ(grew("rz_sends_refused_total", {{"reason", "server_error"}}), 0);

    // The values other layers give.
    EXPECT_EQ(after("rz_pending_operations"), 42);
    EXPECT_EQ(after("rz_page_script_missing_bindings"), 0); // no self-check yet
    EXPECT_EQ(after("rz_webhook_deliveries_pending"), 3);
    EXPECT_EQ(after("rz_webhook_deliveries_failed"), 1);
    EXPECT_EQ(after("rz_whatsapp_status", {{"state", "Server_Disconnected"}}), 1);
    EXPECT_EQ(after("rz_whatsapp_status", {{"state", "Inject_Initialized"}}), 0);
    EXPECT_EQ(after("rz_whatsapp_logged_in"), 0);
    EXPECT_GT(after("rz_process_resident_memory_bytes"), 1e6);
    EXPECT_GT(after("rz_process_open_fds"), 3);
    EXPECT_GE(after("rz_process_cpu_seconds_total"), before("rz_process_cpu_seconds_total"));
    const double started = after("rz_process_start_time_seconds");
    const double now = double(std::chrono::duration_cast<std::chrono::seconds>(
                                  std::chrono::system_clock::now().time_since_epoch())
                                  .count());
    EXPECT_GT(started, now - 24 * 3600);
    EXPECT_LE(started, now + 2);
    EXPECT_GE(after("rz_uptime_seconds"), before("rz_uptime_seconds"));
    link->state = Inject_Initialized;
    link->setPageScript(PageScriptReport{QStringLiteral("2.3000.1"), {"Call", "PairingCode"}});
    const Checked loggedIn = scrape();
    EXPECT_EQ(loggedIn("rz_whatsapp_logged_in"), 1);
    EXPECT_EQ(loggedIn("rz_whatsapp_status", {{"state", "Inject_Initialized"}}), 1);
    EXPECT_EQ(loggedIn("rz_page_script_missing_bindings"), 2);
}

TEST_F(MetricsServerTest, RemoteClientsNeedAToken)
{
    const std::string address = otherLocalAddress();
    if (address.empty())
        GTEST_SKIP() << "this machine has no address besides loopback";
    const auto fetch = [&](const std::string &method, const std::string &headers) {
        HttpTestClient client(server.port());
        client.setHost(address);
        client.connect();
        return client.request(method, "/metrics", {}, headers);
    };
    const auto refused = fetch("GET", "");
    EXPECT_EQ(refused.result_int(), 401);
    EXPECT_EQ(refused.body(), "HTTP/1.1 401 Unauthorized");
    EXPECT_EQ(fetch("GET", "Authorization: Bearer nao-e-um-token\r\n").result_int(), 401);
    const auto allowed = fetch("GET", "Authorization: Bearer " + token() + "\r\n");
    EXPECT_EQ(allowed.result_int(), 200);
    checkedOk(allowed.body());
    EXPECT_EQ(fetch("POST", "Authorization: Bearer " + token() + "\r\n").result_int(), 405);
    EXPECT_EQ(call("GET", "/metrics").result_int(), 200);
}

} // namespace
