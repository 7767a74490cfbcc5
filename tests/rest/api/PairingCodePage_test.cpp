// The dashboard's pairing-code route (our extension): the pages' access rule, POST only, the
// number checks, the state hints and every ending of a request, with a scripted engine.
#include "rest/api/PagesController.h"
#include "rest/api/PairingCodePage.h"
#include "rest/api/PairingCodeTexts.h"
#include "rest/api/StatusTexts.h"
#include "support/FakeDashboardEngine.h"
#include "support/TestFolder.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

#include <algorithm>

namespace {

using Outcome = PairingCodeResult::Outcome;

const ClientInfo kLocal{"127.0.0.1", true, false};
const ClientInfo kRemote{"203.0.113.7", false, true};

class PairingCodePageTest : public ::testing::Test
{
protected:
    PairingCodePageTest()
    {
        PairingCodePage::install(
            m_router,
            std::make_shared<PagesController>(m_engine, std::make_shared<DashboardAccess>()),
            m_engine);
    }

    RestResponse ask(std::vector<RestParam> params, TRequestType method = TRequestType::rtPost,
                     const ClientInfo &client = kLocal,
                     std::vector<std::pair<std::string, std::string>> headers = {})
    {
        headers.emplace_back("Host", "127.0.0.1:2023");
        RestRequest request(method, PairingCodePage::kPath, std::move(params), {},
                            std::move(headers));
        request.setClient(client);
        return m_router.dispatch(request);
    }
    RestResponse askFor(const std::string &numero) { return ask({RestParam{"numero", numero}}); }

    // The message of either envelope.
    static std::string message(const RestResponse &reply)
    {
        const QJsonObject root =
            QJsonDocument::fromJson(QByteArray::fromStdString(reply.body)).object();
        if (root.contains("contente"))
            return root["contente"].toObject()["message"].toString().toStdString();
        return root["errors"].toArray().at(0).toObject()["message"].toString().toStdString();
    }

    TestFolder m_folder; // the settings the access rule reads
    std::shared_ptr<FakeDashboardEngine> m_engine = std::make_shared<FakeDashboardEngine>();
    Router m_router;
};

} // namespace

TEST_F(PairingCodePageTest, LocalBrowserGetsTheCodeForTheNumber)
{
    const RestResponse reply = askFor(" 5511987654321 ");
    ASSERT_EQ(reply.statusCode, 200) << reply.body;
    const QJsonObject content = QJsonDocument::fromJson(QByteArray::fromStdString(reply.body))
                                    .object()["contente"]
                                    .toObject();
    EXPECT_EQ(content["pairingCode"].toString(), "ABCD1234");
    EXPECT_EQ(content["message"].toString().toStdString(), PairingCodeTexts::kComoUsar);
    EXPECT_EQ(m_engine->callNames(),
              std::vector<std::string>{"SolicitarCodigoPareamento 5511987654321"});
}

TEST_F(PairingCodePageTest, OtherClientsAndMethodsAskNothing)
{
    EXPECT_EQ(ask({RestParam{"numero", "5511987654321"}}, TRequestType::rtPost, kRemote).statusCode,
              403);
    const RestResponse get = ask({RestParam{"numero", "5511987654321"}}, TRequestType::rtGet);
    EXPECT_EQ(get.statusCode, 405);
    EXPECT_EQ(message(get), "Este recurso só aceita method [POST]");
    const RestResponse options = ask({}, TRequestType::rtOption);
    EXPECT_EQ(options.statusCode, 200);
    EXPECT_TRUE(options.body.empty());
    EXPECT_TRUE(m_engine->calls().empty());
}

// A page of another origin cannot make the local browser start a login or read a code; the
// dashboard's own page can. No answer is readable by another origin or framed by one.
TEST_F(PairingCodePageTest, OnlyTheDashboardsOwnOriginMayAsk)
{
    using Headers = std::vector<std::pair<std::string, std::string>>;
    const std::pair<Headers, int> cases[] = {
        {{{"Sec-Fetch-Site", "same-origin"}, {"Origin", "http://127.0.0.1:2023"}}, 200},
        {{}, 200}, // no browser (curl)
        {{{"Sec-Fetch-Site", "cross-site"}}, 403},
        {{{"Origin", "http://attacker.example"}}, 403},
        {{{"Origin", "null"}}, 403},
    };
    for (const auto &[headers, status] : cases) {
        for (const TRequestType method : {TRequestType::rtPost, TRequestType::rtOption}) {
            const size_t before = m_engine->calls().size();
            const RestResponse reply =
                ask({RestParam{"numero", "5511987654321"}}, method, kLocal, headers);
            const std::string what = std::to_string(status) + " " +
                                     (headers.empty() ? "" : headers.back().second) +
                                     (method == TRequestType::rtOption ? " OPTIONS" : " POST");
            EXPECT_EQ(reply.statusCode, status) << what << ": " << reply.body;
            const bool asked = status == 200 && method == TRequestType::rtPost;
            EXPECT_EQ(m_engine->calls().size(), before + (asked ? 1 : 0)) << what;
            EXPECT_FALSE(reply.cors) << what;
            EXPECT_NE(std::find(reply.headers.begin(), reply.headers.end(),
                                std::pair<std::string, std::string>{"X-Frame-Options", "DENY"}),
                      reply.headers.end())
                << what;
        }
    }
}

TEST_F(PairingCodePageTest, BadNumbersAreRefusedBeforeTheEngine)
{
    const std::pair<std::vector<RestParam>, std::string> cases[] = {
        {{}, PairingCodeTexts::kNumeroAusente},
        {{RestParam{"numero", "   "}}, PairingCodeTexts::kNumeroAusente},
        {{RestParam{"numero", "551198765"}}, PairingCodeTexts::kNumeroInvalido},        // 9 digits
        {{RestParam{"numero", "5511987654321000"}}, PairingCodeTexts::kNumeroInvalido}, // 16
        {{RestParam{"numero", "+5511987654321"}}, PairingCodeTexts::kNumeroInvalido},
        {{RestParam{"numero", "55 11 98765-4321"}}, PairingCodeTexts::kNumeroInvalido},
    };
    for (const auto &[params, text] : cases) {
        const RestResponse reply = ask(params);
        EXPECT_EQ(reply.statusCode, 400) << text;
        EXPECT_EQ(message(reply), text);
    }
    EXPECT_TRUE(m_engine->calls().empty());
}

TEST_F(PairingCodePageTest, StatesWithoutACodeAnswerTheLoginEventsHint)
{
    for (const TStatusType state : {Inject_Initialized, Server_ConnectedDown, Inject_Destroying}) {
        m_engine->status = state;
        const RestResponse reply = askFor("5511987654321");
        EXPECT_EQ(reply.statusCode, 200) << int(state);
        EXPECT_EQ(message(reply), *PairingCodeTexts::notReady(state));
    }
    EXPECT_TRUE(m_engine->calls().empty());
}

TEST_F(PairingCodePageTest, EndingsWithoutACode)
{
    struct Case
    {
        PairingCodeResult result;
        int status;
        std::string text;
    };
    const Case cases[] = {
        {{.outcome = Outcome::Refused, .reason = "rate-overlimit"},
         503,
         PairingCodeTexts::kRecusado + "rate-overlimit"},
        {{.outcome = Outcome::TimedOut}, 505, PairingCodeTexts::kSemResposta},
        {{.outcome = Outcome::Busy}, 505, PairingCodeTexts::kOutroPedido},
        {{.outcome = Outcome::Unavailable, .state = Server_Disconnected},
         503,
         PairingCodeTexts::unavailable(Server_Disconnected)},
        // The scan won the race: the login events' hint for the state it left.
        {{.outcome = Outcome::Unavailable, .state = Inject_Initialized},
         200,
         *PairingCodeTexts::notReady(Inject_Initialized)},
    };
    for (const Case &c : cases) {
        m_engine->setPairing(c.result);
        const RestResponse reply = askFor("5511987654321");
        EXPECT_EQ(reply.statusCode, c.status) << c.text;
        EXPECT_EQ(message(reply), c.text);
    }
    EXPECT_EQ(m_engine->calls().size(), std::size(cases));
}
