#include "rest/api/Router.h"
#include "rest/api/WebhookController.h"
#include "rest/http/ApiError.h"
#include "support/TestFolder.h"
#include "support/WebhookReceiver.h"
#include "webhook/WebhookService.h"

#include <QElapsedTimer>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <thread>

namespace {

class TokenOk : public RestAuthenticator
{
public:
    std::optional<RestResponse> check(const RestRequest &request) override
    {
        if (request.header("Authorization") == "Bearer ok")
            return std::nullopt;
        RestResponse refusal;
        refusal.statusCode = 401;
        return refusal;
    }
};

struct Fixture
{
    TestFolder folder;
    WebhookReceiver receiver;
    std::atomic<int> status{404};
    std::unique_ptr<WebhookService> service;
    std::unique_ptr<WebhookController> controller;
    Router router;

    Fixture()
    {
        receiver.setResponder([this](const WebhookReceiver::Request &) {
            WebhookReceiver::Reply reply;
            reply.status = status.load();
            return reply;
        });
        WebhookService::Options o;
        o.databasePath = folder.file("Webhook.db");
        WebhookTarget t;
        t.section = "Configuracao Webhook";
        t.url = receiver.url();
        t.segredo = "x";
        t.eventos = {"erro"};
        o.settings.targets = {t};
        o.report = [](const QString &) {};
        service = std::make_unique<WebhookService>(o);
        controller = std::make_unique<WebhookController>(*service);
        controller->registerRoutes(router);
        router.setAuthenticator(std::make_shared<TokenOk>());
    }

    nlohmann::json call(TRequestType method, const std::string &path,
                        std::vector<RestParam> params = {}, int expected = 200)
    {
        const RestResponse r = router.dispatch(
            RestRequest(method, path, std::move(params), {}, {{"Authorization", "Bearer ok"}}));
        EXPECT_EQ(r.statusCode, expected) << path << " " << r.body;
        const auto body = nlohmann::json::parse(r.body, nullptr, false);
        EXPECT_FALSE(body.is_discarded()) << r.body;
        return expected == 200 ? body["contente"] : body;
    }

    bool waitFailures(size_t n)
    {
        QElapsedTimer timer;
        timer.start();
        while (service->store().failures(0, 1000).size() < n) {
            if (timer.elapsed() > 20000)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return true;
    }
};

} // namespace

TEST(WebhookController, ListsFailedDeliveriesPageByPageAndResendsThem)
{
    Fixture f;
    for (int n = 0; n < 3; ++n)
        f.service->raise("erro", {{"n", n}, {"texto", "falhou"}});
    ASSERT_TRUE(f.waitFailures(3));

    auto page = f.call(TRequestType::rtGet, "/webhook/falhas", {{"limite", "2"}});
    ASSERT_EQ(page["falhas"].size(), 2u);
    EXPECT_EQ(page["falhas"][0]["alvo"], "Configuracao Webhook");
    EXPECT_EQ(page["falhas"][0]["tipo"], "erro");
    EXPECT_EQ(page["falhas"][0]["erro"], "HTTP 404");
    EXPECT_EQ(page["falhas"][0]["dados"]["n"], 0);
    const std::string firstId = page["falhas"][0]["id"];
    page = f.call(TRequestType::rtGet, "/webhook/falhas",
                  {{"desde", std::to_string(page["proximo"].get<std::int64_t>())}});
    ASSERT_EQ(page["falhas"].size(), 1u);
    EXPECT_EQ(page["falhas"][0]["dados"]["n"], 2);

    f.status = 200;
    EXPECT_EQ(f.call(TRequestType::rtPost, "/webhook/reenviar", {{"id", firstId}})["reenviados"],
              1);
    EXPECT_EQ(f.call(TRequestType::rtPost, "/webhook/reenviar", {{"alvo", "Nenhum"}})["reenviados"],
              0);
    EXPECT_EQ(f.call(TRequestType::rtPost, "/webhook/reenviar")["reenviados"], 2);
    ASSERT_TRUE(f.receiver.waitForCount(6, std::chrono::seconds(20)));
    const auto requests = f.receiver.requests();
    EXPECT_EQ(requests[3].headers.at("x-webhook-id"), firstId); // the same event, again
    QElapsedTimer timer;
    timer.start();
    while (f.service->store().count("eventos") > 0 && timer.elapsed() < 20000)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_TRUE(f.call(TRequestType::rtGet, "/webhook/falhas")["falhas"].empty());
}

TEST(WebhookController, HistoryIsReadWithACursor)
{
    Fixture f;
    std::vector<WebhookMessages::Message> messages;
    for (int i = 0; i < 5; ++i)
        messages.push_back(
            {"m" + std::to_string(i), "5511@c.us", {{"texto", "oi " + std::to_string(i)}}});
    ASSERT_TRUE(f.service->raiseMessages(messages));

    auto page = f.call(TRequestType::rtGet, "/webhook/mensagens", {{"limite", "3"}});
    ASSERT_EQ(page["mensagens"].size(), 3u);
    EXPECT_EQ(page["mensagens"][0]["chat"], "5511@c.us");
    EXPECT_EQ(page["mensagens"][2]["dados"]["texto"], "oi 2");
    page =
        f.call(TRequestType::rtGet, "/webhook/mensagens",
               {{"desde", std::to_string(page["proximo"].get<std::int64_t>())}, {"limite", "3"}});
    ASSERT_EQ(page["mensagens"].size(), 2u);
    EXPECT_EQ(page["mensagens"][1]["dados"]["texto"], "oi 4");
    const auto end = f.call(TRequestType::rtGet, "/webhook/mensagens",
                            {{"desde", std::to_string(page["proximo"].get<std::int64_t>())}});
    EXPECT_TRUE(end["mensagens"].empty());
    EXPECT_EQ(end["proximo"], page["proximo"]); // a client polls with the same cursor
}

TEST(WebhookController, RefusesBadParametersWrongMethodsAndMissingTokens)
{
    Fixture f;
    struct Case
    {
        TRequestType method;
        const char *path;
        std::vector<RestParam> params;
        int status;
    };
    const std::vector<Case> cases = {
        {TRequestType::rtGet, "/webhook/mensagens", {{"desde", "abc"}}, 400},
        {TRequestType::rtGet, "/webhook/mensagens", {{"desde", "-1"}}, 400},
        {TRequestType::rtGet, "/webhook/mensagens", {{"desde", "1 OR 1=1"}}, 400},
        {TRequestType::rtGet, "/webhook/falhas", {{"limite", "99999999999999999999"}}, 400},
        {TRequestType::rtPost, "/webhook/mensagens", {}, 405},
        {TRequestType::rtGet, "/webhook/reenviar", {}, 405},
        {TRequestType::rtDelete, "/webhook/falhas", {}, 405},
    };
    for (const Case &c : cases)
        f.call(c.method, c.path, c.params, c.status);
    // A hostile id is only ever a value.
    EXPECT_EQ(
        f.call(TRequestType::rtPost, "/webhook/reenviar", {{"id", "' OR 1=1 --"}})["reenviados"],
        0);

    for (const char *path : {"/webhook/falhas", "/webhook/reenviar", "/webhook/mensagens"}) {
        const RestResponse r = f.router.dispatch(RestRequest(TRequestType::rtGet, path));
        EXPECT_EQ(r.statusCode, 401) << path;
    }
}
