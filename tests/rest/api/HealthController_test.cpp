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
};

TEST(HealthControllerTest, AnswersWithoutTokenAndTurns503OnEngineErrors)
{
    std::atomic<TStatusType> status{Server_Disconnected};
    Router router;
    router.setAuthenticator(std::make_shared<Refusing>()); // health needs no token anyway
    HealthController::install(router, [&] { return status.load(); });
    ServiceMetrics &metrics = ServiceMetrics::instance();

    const HealthCase cases[] = {
        {Server_Disconnected, false, 200},         // before any login
        {Inject_Initializing, false, 200},         // the browser is on its way
        {Server_ConnectingReaderCode, true, 200},  // waiting for the scan
        {Inject_Initialized, true, 200},           // logged in
        {Inject_Initialized, false, 503},          // logged in, but the browser is gone
        {Server_ConnectingReaderCode, false, 503}, // the same while waiting for a scan
        {Server_TimeOut, true, 503},               // the login timed out
        {Server_ConnectedDown, false, 200},        // logged out by the phone: no fault of ours
    };
    for (const HealthCase &c : cases) {
        SCOPED_TRACE(int(c.status));
        status = c.status;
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
        EXPECT_EQ(body.size(), 6u) << "nothing more than the documented fields";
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
