// The token login on a running server: GetToken in every way a client may ask, the check in
// front of the events, and the lock-out after repeated failures.
#include "rest/ApiTestServer.h"
#include "rest/auth/JsonWebToken.h"
#include "rest/auth/TokenLoginSettings.h"
#include "util/IniStore.h"
#include "util/SecretBox.h"

#include <QByteArray>

namespace http = boost::beast::http;

namespace {

std::string basicHeader(const std::string &text)
{
    return "Authorization: Basic " + QByteArray::fromStdString(text).toBase64().toStdString() +
           "\r\n";
}

struct Login
{
    const char *name;
    std::string method;
    std::string target;
    std::string body;
    std::string headers;
    int status; // 200: a token
    const char *message;
};

const char *kMissing = "Usuário ou senha não informados.";
const char *kInvalid = "Usuário ou senha inválido(s).";
const std::string kForm = "Content-Type: application/x-www-form-urlencoded\r\n";

class GetTokenTest : public ApiTestServer, public ::testing::WithParamInterface<Login>
{
};

} // namespace

TEST_P(GetTokenTest, AnswersAsTheLoginRules)
{
    const Login &c = GetParam();
    const auto reply = call(c.method, c.target, c.body, c.headers);
    ASSERT_EQ(reply.result_int(), c.status) << reply.body();
    if (c.status != 200) {
        EXPECT_EQ(reply.body(), error(c.status, c.message));
        return;
    }
    const auto json = nlohmann::json::parse(reply.body());
    ASSERT_TRUE(json.is_object());
    EXPECT_EQ(json.size(), 1u);
    // The token opens an event.
    const auto event =
        call("GET", "/wqrcode", {},
             "Authorization: Bearer " + json.at("token").get<std::string>() + "\r\n");
    EXPECT_EQ(event.result_int(), 200) << event.body();
}

INSTANTIATE_TEST_SUITE_P(
    Logins, GetTokenTest,
    ::testing::Values(
        Login{"Query", "GET", "/GetToken?usuario=mvffg&senha=Mwp1406937", "", "", 200, ""},
        Login{"PathInAnyCase", "POST", "/gEtToKeN?usuario=mvffg&senha=Mwp1406937", "", "", 200, ""},
        Login{"UserInOtherCase", "GET", "/GetToken?usuario=MVFFG&senha=Mwp1406937", "", "", 200,
              ""},
        Login{"PasswordInOtherCase", "GET", "/GetToken?usuario=mvffg&senha=mwp1406937", "", "", 401,
              kInvalid},
        Login{"WrongUser", "GET", "/GetToken?usuario=admin&senha=Mwp1406937", "", "", 401,
              kInvalid},
        Login{"Form", "POST", "/GetToken", "username=mvffg&password=Mwp1406937", kForm, 200, ""},
        Login{"JsonBody", "POST", "/GetToken", R"({"usuario":"mvffg","senha":"Mwp1406937"})",
              "Content-Type: application/json\r\n", 200, ""},
        Login{"UsernameWinsOverUsuario", "POST", "/GetToken?usuario=mvffg&senha=Mwp1406937",
              "username=mvffg&password=errada", kForm, 401, kInvalid},
        Login{"UsernameWinsTheOtherWay", "POST", "/GetToken?usuario=x&senha=y",
              "username=mvffg&password=Mwp1406937", kForm, 200, ""},
        Login{"HalfAPairIsNotTaken", "GET", "/GetToken?usuario=mvffg&password=Mwp1406937", "", "",
              400, kMissing},
        Login{"EmptyPassword", "GET", "/GetToken?usuario=mvffg&senha=", "", "", 400, kMissing},
        Login{"Nothing", "GET", "/GetToken", "", "", 400, kMissing},
        Login{"Basic", "GET", "/GetToken", "", basicHeader("mvffg:Mwp1406937"), 200, ""},
        Login{"BasicOverridesParameters", "GET", "/GetToken?usuario=mvffg&senha=Mwp1406937", "",
              basicHeader("mvffg:errada"), 401, kInvalid},
        Login{"BasicPasswordWithColons", "GET", "/GetToken", "", basicHeader("mvffg:a:b"), 401,
              kInvalid},
        Login{"BasicWithoutColon", "GET", "/GetToken", "", basicHeader("mvffgMwp1406937"), 400,
              kMissing},
        Login{"BasicEmpty", "GET", "/GetToken", "", "Authorization: Basic\r\n", 400, kMissing},
        Login{"BasicNotBase64", "GET", "/GetToken", "", "Authorization: BASIC mvffg:Mwp1406937\r\n",
              200, ""},
        Login{"BasicAnywhereInTheText", "GET", "/GetToken", "",
              "Authorization: xbasic " + QByteArray("mvffg:Mwp1406937").toBase64().toStdString() +
                  "\r\n",
              200, ""},
        Login{"BasicNonUtf8BytesDropped", "GET", "/GetToken", "",
              basicHeader("mv\xff"
                          "ffg:Mwp1406937\xfe"),
              200, ""},
        Login{"BearerIsNotBasic", "GET", "/GetToken?usuario=mvffg&senha=Mwp1406937", "",
              "Authorization: Bearer abc\r\n", 200, ""}),
    [](const auto &info) { return info.param.name; });

TEST_F(ApiTestServer, EventsNeedAValidTokenBeforeTheirHandlerRuns)
{
    link->state = Server_Disconnected;
    const std::string good = token();
    const std::string unauthorized = "HTTP/1.1 401 Unauthorized";
    const struct
    {
        const char *name;
        std::string target;
        std::string headers;
    } refused[] = {
        {"none", "/wautentication", ""},
        {"empty bearer", "/wautentication", "Authorization: Bearer \r\n"},
        {"basic credentials", "/wautentication", basicHeader("mvffg:Mwp1406937")},
        {"garbage", "/wautentication", "Authorization: Bearer xyz\r\n"},
        {"bent token", "/wautentication", "Authorization: Bearer " + good + "x\r\n"},
        {"token of another key", "/wautentication",
         "Authorization: Bearer " +
             JsonWebToken::sign({{"iat", now.load()},
                                 {"exp", now.load() + 60},
                                 {"secrets", {{"id", std::to_string(settings.idUsuario)}}}},
                                "outra chave") +
             "\r\n"},
        {"bad query token", "/wautentication?token=abc", ""},
        {"event path in other case", "/WAUTENTICATION", "Authorization: Bearer " + good + "\r\n"},
    };
    for (const auto &c : refused) {
        const auto reply = call("POST", c.target, {}, c.headers);
        const int expected = std::string(c.name) == "event path in other case" ? 404 : 401;
        EXPECT_EQ(reply.result_int(), expected) << c.name;
        if (expected == 401) {
            EXPECT_EQ(reply.body(), unauthorized) << c.name;
        }
    }
    EXPECT_TRUE(link->calls().empty()) << "a handler ran without a valid token";

    // The token as a parameter, from the query or the form.
    EXPECT_EQ(call("POST", "/wautentication?token=" + good).result_int(), 200);
    EXPECT_EQ(call("POST", "/wautentication", "token=" + good, kForm).result_int(), 200);
    EXPECT_EQ(call("POST", "/wautentication", {}, "authorization: bearer   " + good + "\r\n")
                  .result_int(),
              200);
    EXPECT_EQ(link->calls().size(), 3u);

    // Expired: 1800 s after issue.
    now += 1800;
    const auto late = call("POST", "/wautentication", {}, "Authorization: Bearer " + good + "\r\n");
    EXPECT_EQ(late.result_int(), 401);
    EXPECT_EQ(late.body(), unauthorized);
}

TEST_F(ApiTestServer, TokenOfAnotherUserIdIsForbiddenWithAnEmptyMessage)
{
    const auto bearer = [&](const nlohmann::json &secrets) {
        return "Authorization: Bearer " +
               JsonWebToken::sign(
                   {{"iat", now.load()}, {"exp", now.load() + 60}, {"secrets", secrets}},
                   settings.chaveAssinatura) +
               "\r\n";
    };
    const auto other =
        call("GET", "/wqrcode", {}, bearer({{"id", std::to_string(settings.idUsuario ^ 1u)}}));
    EXPECT_EQ(other.result_int(), 403);
    EXPECT_EQ(other.body(), error(403, ""));
    const auto empty = call("GET", "/wqrcode", {}, bearer(nlohmann::json::object()));
    EXPECT_EQ(empty.result_int(), 400);
    EXPECT_EQ(empty.body(), error(400, ""));
    EXPECT_EQ(call("GET", "/wqrcode", {}, bearer({{"id", "abc"}})).result_int(), 403);
}

TEST_F(ApiTestServer, PreflightPassesWithoutToken)
{
    for (const char *target : {"/wqrcode", "/wautentication", "/wlogout", "/GetToken"}) {
        const auto reply = call("OPTIONS", target);
        EXPECT_EQ(reply.result_int(), 200) << target;
        EXPECT_EQ(reply.body(), "") << target;
        EXPECT_EQ(reply[http::field::access_control_allow_origin], "*") << target;
    }
    EXPECT_TRUE(link->calls().empty());
}

TEST_F(ApiTestServer, TwentyFailuresLockTheAddressOutForTheRestOfTheMinute)
{
    const std::string wrong = "/GetToken?usuario=mvffg&senha=errada";
    const std::string right = "/GetToken?usuario=mvffg&senha=Mwp1406937";
    const auto t0 = FailedLoginLimiter::Clock::now();
    for (int i = 0; i < FailedLoginLimiter::kMaxFailures; ++i)
        ASSERT_EQ(call("GET", wrong).result_int(), 401) << "attempt " << i + 1;
    const auto locked = call("GET", right);
    EXPECT_EQ(locked.result_int(), 429);
    EXPECT_EQ(locked.body(),
              error(429, "Muitas tentativas de login sem sucesso; tente novamente em um minuto"));
    EXPECT_NE(locked.body().find("Limite de requisições ultrapassado"), std::string::npos);
    EXPECT_EQ(limiter.blocked("127.0.0.1", t0 + std::chrono::seconds(59)), true);
    EXPECT_EQ(limiter.blocked("127.0.0.2", t0), false);
    EXPECT_FALSE(limiter.blocked("127.0.0.1", t0 + std::chrono::seconds(61)));
    // Missing credentials are no guess and count nothing.
    limiter.clear();
    for (int i = 0; i < FailedLoginLimiter::kMaxFailures + 5; ++i)
        ASSERT_EQ(call("GET", "/GetToken").result_int(), 400);
    EXPECT_EQ(call("GET", right).result_int(), 200);
}

TEST(FailedLoginLimiter, WindowStartsAtTheFirstFailure)
{
    using namespace std::chrono_literals;
    FailedLoginLimiter limiter;
    const auto t0 = FailedLoginLimiter::Clock::now();
    limiter.recordFailure("a", t0);
    for (int i = 1; i < FailedLoginLimiter::kMaxFailures; ++i)
        limiter.recordFailure("a", t0 + 50s);
    EXPECT_TRUE(limiter.blocked("a", t0 + 50s));
    EXPECT_TRUE(limiter.blocked("a", t0 + 59s));
    EXPECT_FALSE(limiter.blocked("a", t0 + 60s)); // the minute of the first failure is over
    // Nineteen failures spread over two windows never lock.
    for (int i = 0; i < 19; ++i)
        limiter.recordFailure("b", t0 + std::chrono::seconds(i * 7));
    EXPECT_FALSE(limiter.blocked("b", t0 + 130s));
    EXPECT_FALSE(limiter.blocked("", t0));
    limiter.recordFailure("", t0);
}

TEST(TokenLoginSettings, FirstStartChoosesIdAndKeyAndKeepsThemProtected)
{
    TestFolder folder;
    folder.write("Config.ini", "[Outra]\nchave=1\n");
    const TokenLoginSettings first = TokenLoginSettings::load();
    EXPECT_EQ(first.usuario, "mvffg");
    EXPECT_TRUE(first.usesDefaultPassword());
    EXPECT_GT(first.idUsuario, 0u);
    EXPECT_GE(first.chaveAssinatura.size(), 43u); // 256 bits
    const QString stored = IniStore::readString("Configuracao Token", "ChaveAssinatura");
    EXPECT_TRUE(SecretBox::isProtected(stored));
    EXPECT_FALSE(
        folder.read("Config.ini").contains(QByteArray::fromStdString(first.chaveAssinatura)));
    EXPECT_EQ(IniStore::readString("Outra", "chave"), "1");

    const TokenLoginSettings again = TokenLoginSettings::load();
    EXPECT_EQ(again.idUsuario, first.idUsuario);
    EXPECT_EQ(again.chaveAssinatura, first.chaveAssinatura);

    // A password of one's own (typed in clear), a broken id: the id is chosen again.
    IniStore::update([](IniFile &ini) {
        ini.setValue("Configuracao Token", "Senha", "minha senha");
        ini.setValue("Configuracao Token", "Usuario", "Operador");
        ini.setValue("Configuracao Token", "IdUsuario", "-3");
    });
    const TokenLoginSettings own = TokenLoginSettings::load();
    EXPECT_FALSE(own.usesDefaultPassword());
    EXPECT_EQ(own.senha, "minha senha");
    EXPECT_EQ(own.usuario, "Operador");
    EXPECT_GT(own.idUsuario, 0u);
    EXPECT_EQ(own.chaveAssinatura, first.chaveAssinatura);
    EXPECT_EQ(IniStore::readString("Configuracao Token", "IdUsuario"),
              QString::number(own.idUsuario));
}
