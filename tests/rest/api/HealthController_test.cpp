// GET /health: open, small, 503 only while the engine is in an error state.
#include "rest/api/HealthController.h"
#include "rest/api/Router.h"
#include "util/ServiceMetrics.h"

#include <atomic>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace {

class Refusing : public RestAuthenticator
{
public:
    std::optional<RestResponse> check(const RestRequest &) override
    {
        RestResponse no;
        no.statusCode = 401;
        return no;
    }
};

HttpRequest get(const std::string &method = "GET")
{
    HttpRequest request;
    request.method_string(method);
    request.target("/health");
    request.version(11);
    return request;
}

struct HealthCase
{
    TStatusType status;
    bool browser;
    int httpStatus;
    EngineCondition condition = {};
    const char *reason = ""; // part of "reason" when 503
};

// Every state of the engine, with and without a browser, a recovery and a page load error.
TEST(HealthControllerTest, AnswersWithoutTokenAndTurns503WhenNoLoginWillGoOn)
{
    std::atomic<TStatusType> status{Server_Disconnected};
    EngineCondition condition;
    Router router;
    router.setAuthenticator(std::make_shared<Refusing>()); // health needs no token anyway
    HealthController::install(
        router, [&] { return status.load(); }, {}, [&] { return condition; });
    ServiceMetrics &metrics = ServiceMetrics::instance();
    const EngineCondition recovering{.recovering = true};
    const EngineCondition unloadable{.pageLoadError = "net::ERR_CONNECTION_REFUSED"};
    const char *ended = "the WhatsApp session ended and nothing will start a new login";
    const char *noBrowser = "the browser is not running";

    const HealthCase cases[] = {
        {Server_Disconnected, false, 200},        // before any login
        {Inject_Initializing, false, 200},        // the browser is on its way
        {Inject_Initializing, true, 200},         // the page is loading
        {Server_Connecting, true, 200},           // the page is loading
        {Server_ConnectingReaderCode, true, 200}, // waiting for the scan
        {Server_ConnectingNoPhone, true, 200},    // the phone is off
        {Inject_Initialized, true, 200},          // logged in
        {Server_Connected, true, 200},            // logged in
        {Inject_Destroying, true, 200},           // an ordered shutdown under way
        {Server_Disconnecting, true, 200},        // a logout under way
        {Server_ConnectedDown, false, 200},       // logged out by the phone: no fault of ours
        {Inject_Initialized, false, 503, {}, noBrowser},          // the browser is gone
        {Server_Connected, false, 503, {}, noBrowser},            // the same
        {Server_Connecting, false, 503, {}, noBrowser},           // the same while loading
        {Server_ConnectingReaderCode, false, 503, {}, noBrowser}, // the same while waiting
        {Server_ConnectingNoPhone, false, 503, {}, noBrowser},
        {Server_TimeOut, true, 503, {}, "the login timed out"},
        {Server_TimeOut, false, 503, recovering, "the login timed out"},
        // The session ended on its own ("wait for the application to close"): 503 unless
        // the browser is being started again.
        {Inject_Destroy, false, 503, {}, ended},
        {Inject_Destroy, true, 503, {}, ended},
        {Inject_Destroy, false, 200, recovering},
        // The login page could not load: 503 with the browser's reason.
        {Inject_Initializing, true, 503, unloadable,
         "WhatsApp Web could not be loaded: net::ERR_CONNECTION_REFUSED"},
        {Server_Connecting, true, 503, unloadable,
         "WhatsApp Web could not be loaded: net::ERR_CONNECTION_REFUSED"},
        {Inject_Initialized, true, 200, unloadable}, // loaded later after all
    };
    for (const HealthCase &c : cases) {
        SCOPED_TRACE(testing::Message()
                     << int(c.status) << " browser " << c.browser << " recovering "
                     << c.condition.recovering << " " << c.condition.pageLoadError.toStdString());
        status = c.status;
        condition = c.condition;
        if (c.browser)
            metrics.browserStarted();
        const RestResponse reply = router.dispatch(get());
        if (c.browser)
            metrics.browserEnded(true);
        EXPECT_EQ(reply.statusCode, c.httpStatus);
        const auto body = nlohmann::json::parse(reply.body);
        EXPECT_EQ(body.at("server"), "up");
        EXPECT_EQ(body.at("status"), c.httpStatus == 200 ? "ok" : "error");
        EXPECT_EQ(body.at("whatsappStatus"), int(c.status));
        EXPECT_FALSE(body.at("whatsapp").get<std::string>().empty());
        EXPECT_EQ(body.at("browserRunning"), c.browser);
        EXPECT_GE(body.at("uptimeSeconds").get<long long>(), 0);
        if (c.httpStatus == 200) {
            EXPECT_EQ(body.size(), 6u) << "nothing more than the documented fields";
        } else {
            EXPECT_EQ(body.size(), 7u) << body.dump();
            EXPECT_NE(body.value("reason", std::string()).find(c.reason), std::string::npos)
                << body.dump();
        }
    }
}

TEST(HealthControllerTest, RefusesOtherMethods)
{
    Router router;
    HealthController::install(router, [] { return Inject_Initialized; });
    EXPECT_EQ(router.dispatch(get("POST")).statusCode, 405);
    EXPECT_EQ(router.dispatch(get("DELETE")).statusCode, 405);
}

TEST(HealthControllerTest, BrowserCountsTellExpectedEndsFromCrashes)
{
    ServiceMetrics &metrics = ServiceMetrics::instance();
    const auto running = metrics.browsersRunning();
    const auto unexpected = metrics.browserUnexpectedEnds();
    metrics.browserStarted();
    metrics.browserStarted();
    EXPECT_EQ(metrics.browsersRunning(), running + 2);
    metrics.browserEnded(false);
    metrics.browserEnded(true);
    EXPECT_EQ(metrics.browsersRunning(), running);
    EXPECT_EQ(metrics.browserUnexpectedEnds(), unexpected + 1);
}

} // namespace

// The page script's self-check: absent before the first, then its version and missing names,
// without touching the status.
TEST(HealthControllerTest, NamesThePageScriptsMissingBindings)
{
    std::optional<PageScriptReport> report;
    Router router;
    HealthController::install(
        router, [] { return Server_Disconnected; }, [&] { return report; });
    const auto body = [&] { return nlohmann::json::parse(router.dispatch(get()).body); };
    EXPECT_FALSE(body().contains("pageScript"));
    report = PageScriptReport{QStringLiteral("2.3000.1"), {"Call", "PairingCode"}};
    nlohmann::json reply = body();
    EXPECT_EQ(reply.at("pageScript"),
              nlohmann::json({{"version", "2.3000.1"}, {"missing", {"Call", "PairingCode"}}}));
    EXPECT_EQ(reply.at("status"), "ok");
    report = PageScriptReport{QString(), {}};
    EXPECT_EQ(body().at("pageScript"),
              nlohmann::json({{"version", ""}, {"missing", nlohmann::json::array()}}));
}
