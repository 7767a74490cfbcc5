// wpairingcode (our extension): the number checked first, the login events' hints where no code
// can be had, and each way a request for a code can end, with exact bodies.
#include "rest/ApiTestServer.h"
#include "rest/api/PairingCodeTexts.h"
#include "rest/api/StatusTexts.h"

namespace {

using Outcome = PairingCodeResult::Outcome;
const std::string kPairingForm = "Content-Type: application/x-www-form-urlencoded\r\n";

std::string codeBody(const std::string &code)
{
    return EnvelopeConteudo(200, "{\"pairingCode\":\"" + code + "\", \"message\":\"" +
                                     PairingCodeTexts::kComoUsar + "\"}");
}

} // namespace

TEST_F(ApiTestServer, PairingCodeNeedsATokenAndADigitsOnlyNumber)
{
    link->setPairing({.outcome = Outcome::Code, .code = "ABCD1234"});
    EXPECT_EQ(call("POST", "/wpairingcode", "numero=5511987654321", kPairingForm).result_int(),
              401);
    EXPECT_EQ(authed("GET", "/wpairingcode").result_int(), 405);
    const struct
    {
        std::string body;
        std::string message;
    } refused[] = {
        {"", PairingCodeTexts::kNumeroAusente},
        {"numero=", PairingCodeTexts::kNumeroAusente},
        {"numero=%20", PairingCodeTexts::kNumeroAusente},
        {"numero=987654321", PairingCodeTexts::kNumeroInvalido},        // 9 digits
        {"numero=5511987654321000", PairingCodeTexts::kNumeroInvalido}, // 16 digits
        {"numero=%2B5511987654321", PairingCodeTexts::kNumeroInvalido}, // "+"
        {"numero=55%2011%2098765", PairingCodeTexts::kNumeroInvalido},
    };
    for (const auto &row : refused) {
        SCOPED_TRACE(row.body);
        const auto reply = authed("POST", "/wpairingcode", row.body, kPairingForm);
        EXPECT_EQ(reply.result_int(), 400);
        EXPECT_EQ(reply.body(), error(400, row.message));
    }
    EXPECT_TRUE(link->calls().empty()) << "a refused number never reaches the engine";

    const auto ok = authed("POST", "/wpairingcode", "numero=%205511987654321%20", kPairingForm);
    EXPECT_EQ(ok.result_int(), 200);
    EXPECT_EQ(ok.body(), codeBody("ABCD1234"));
    EXPECT_EQ(link->calls(), std::vector<std::string>{"pareamento 5511987654321"});
}

// Where the login events answer a hint, so does this one, and asks for nothing.
TEST_F(ApiTestServer, PairingCodeAsksOnlyWhereALoginStartsOrRuns)
{
    link->setPairing({.outcome = Outcome::Code, .code = "WXYZ5678"});
    for (int s = 0; s < TStatusTypeCount; ++s) {
        const auto state = TStatusType(s);
        SCOPED_TRACE(TextoStatusWhatsapp(state));
        link->state = state;
        link->clearCalls();
        const auto reply = authed("POST", "/wpairingcode", "numero=5511987654321", kPairingForm);
        EXPECT_EQ(reply.result_int(), 200);
        const std::optional<std::string> hint = PairingCodeTexts::notReady(state);
        if (!hint) {
            EXPECT_EQ(reply.body(), codeBody("WXYZ5678"));
            EXPECT_EQ(link->calls().size(), 1u);
            continue;
        }
        // The same answer wautentication gives in that state.
        const auto aut = authed("POST", "/wautentication");
        EXPECT_EQ(reply.body(), aut.body());
        EXPECT_TRUE(link->calls().empty());
    }
    const std::vector<TStatusType> asking{Inject_Destroy, Server_Disconnected, Server_TimeOut,
                                          Server_Connecting, Server_ConnectingReaderCode};
    for (TStatusType state : asking)
        EXPECT_FALSE(PairingCodeTexts::notReady(state)) << int(state);
}

TEST_F(ApiTestServer, PairingCodeRequestsThatEndWithoutACode)
{
    const struct
    {
        PairingCodeResult result;
        int status;
        std::string body;
    } rows[] = {
        {{.outcome = Outcome::Refused, .reason = "an account is logged in already"},
         503,
         error(503, PairingCodeTexts::kRecusado + "an account is logged in already")},
        {{.outcome = Outcome::TimedOut}, 505, error(505, PairingCodeTexts::kSemResposta)},
        {{.outcome = Outcome::Unavailable, .state = Server_Disconnected},
         503,
         error(503, PairingCodeTexts::unavailable(Server_Disconnected))},
        // The login ended up logged in meanwhile: the login events' hint for it.
        {{.outcome = Outcome::Unavailable, .state = Inject_Initialized},
         200,
         content(TextoStatusWhatsapp(Inject_Initialized) +
                 ", caso queira fazer uma nova leitura, primeiro faça Logout")},
    };
    link->state = Server_Disconnected;
    for (const auto &row : rows) {
        SCOPED_TRACE(row.body);
        link->setPairing(row.result);
        const auto reply = authed("POST", "/wpairingcode", "numero=5511987654321", kPairingForm);
        EXPECT_EQ(reply.result_int(), row.status);
        EXPECT_EQ(reply.body(), row.body);
    }
}
