// Who may open the dashboard: the access rule on its own, then hostile clients from another
// address of this machine against the real HTTP(S) host.
#include "rest/api/PagesController.h"
#include "rest/api/RestServer.h"
#include "rest/auth/DashboardAccess.h"
#include "rest/auth/FailedLoginLimiter.h"
#include "rest/auth/TokenCredentials.h"
#include "rest/auth/TokenDashboardLogin.h"
#include "rest/http/ErrosRest.h"
#include "support/FakeDashboardEngine.h"
#include "support/HttpTestClient.h"
#include "support/TestFolder.h"

#include <QFile>
#include <QNetworkInterface>
#include <gtest/gtest.h>
#include <map>
#include <nlohmann/json.hpp>
#include <set>

namespace {

// Tests the rule that decides whether a client gets a dashboard page, first by itself and then
// over sockets. The DashboardAccessTest cases pass hand-built requests to DashboardAccess::check,
// with FakeLogin in place of the token login and a Config.ini in a TestFolder that opens the pages
// to remote clients. DashboardHostTest runs a RestServer and fetches from loopback or from another
// address of this machine, looking at the replies and at the calls that reach the fake engine. The
// last test puts the real credentials and limiter behind the same rule. An empty result from check
// means the request is let through.
const std::string kTls = std::string(RZ_TEST_DATA) + "/tls/";

// The token login as the dashboard sees it: one user, a limit of three failures.
class FakeLogin : public DashboardLogin
{
public:
    // Set directly by the tests. While it is true, a remote client is refused with 403 even if its
    // credentials are right.
    bool defaultPassword = false;
    // Counted per client address. Looking up an address that never failed inserts a 0, so tests
    // can compare it without checking for the key first.
    std::map<std::string, int> failures;
    std::map<std::string, int> successes;
    std::set<std::string> blockedAddresses;

    bool passwordIsDefault() const override { return defaultPassword; }
    // The password holds a colon on purpose: "painel:s3nha:forte" has to be split at the first
    // colon only. The user name is compared exactly here, unlike in TokenCredentials, so "PAINEL"
    // is a wrong login for this fake.
    bool credentialsValid(const std::string &user, const std::string &password) const override
    {
        return user == "painel" && password == "s3nha:forte";
    }
    // The third failure closes the address: with 2 counted it is still open, with 3 it is not.
    // Nothing here lowers the count, so a test lifts the block by clearing failures.
    bool blocked(const std::string &address) override
    {
        return blockedAddresses.count(address) || failures[address] >= 3;
    }
    void loginFailed(const std::string &address) override { ++failures[address]; }
    void loginSucceeded(const std::string &address) override { ++successes[address]; }
};

// Encodes the text as it stands, so a caller can also leave out the colon to build a malformed
// login.
std::string basic(const std::string &credentials)
{
    return "Basic " + QByteArray::fromStdString(credentials).toBase64().toStdString();
}

// Parses the body rather than searching it raw, so accented letters match however the JSON writes
// them. A body that is not JSON throws and fails the test.
std::string message(const RestResponse &reply)
{
    const auto json = nlohmann::json::parse(reply.body);
    return json["errors"][0]["message"].get<std::string>();
}

TEST(DashboardAccessTest, RemoteClientsByCase)
{
    TestFolder folder;
    auto login = std::make_shared<FakeLogin>();
    // Built once, before any Config.ini is written. The cases below rewrite that file, so the rule
    // has to follow the setting as it stands at each check.
    const DashboardAccess access(login);
    const ClientInfo local{"127.0.0.1", true, false};
    const ClientInfo remote{"203.0.113.9", false, false};
    const ClientInfo remoteTls{"203.0.113.9", false, true};

    struct Case
    {
        const char *name;
        bool remoteOn;
        bool defaultPassword;
        ClientInfo client;
        std::string authorization;
        int status; // 0: let through
        const char *inMessage;
        // Comes last so that rows can leave it out and get a loopback name with a port.
        std::string host = "127.0.0.1:2023";
    };
    // Each refused remote row with a 403 has the right credentials and fails on one point only, so
    // the message shows which check answered. The 401 rows have the setting on, TLS and an own
    // password, which leaves the login as the only reason. "painel:s3nha" is the right password
    // cut at its second colon.
    const Case cases[] = {
        {"local, setting off", false, true, local, "", 0, ""},
        {"local, no TLS, default password", true, true, local, "", 0, ""},
        // A rebound name reaches us from loopback too: no trust for it, whatever the settings.
        {"local, foreign Host", false, true, local, "", 403, "Host não reconhecido",
         "attacker.example:2023"},
        {"local, foreign Host, remote on", true, false, local, basic("painel:s3nha:forte"), 403,
         "Hosts Permitidos", "attacker.example"},
        {"local, no Host", false, true, local, "", 403, "Host não reconhecido", ""},
        {"local, localhost", false, true, local, "", 0, "", "localhost:2023"},
        {"local, IPv6 loopback", false, true, local, "", 0, "", "[::1]:2023"},
        {"remote, setting off", false, false, remoteTls, basic("painel:s3nha:forte"), 403,
         "Painel Remoto"},
        {"remote over plain HTTP", true, false, remote, basic("painel:s3nha:forte"), 403, "HTTPS"},
        {"remote, default password", true, true, remoteTls, basic("painel:s3nha:forte"), 403,
         "senha padrão"},
        {"remote, no credentials", true, false, remoteTls, "", 401, "não informados"},
        {"remote, other scheme", true, false, remoteTls, "Bearer abc", 401, "inválido"},
        {"remote, not Base64", true, false, remoteTls, "Basic %%%", 401, "inválido"},
        {"remote, no colon", true, false, remoteTls, basic("painel"), 401, "inválido"},
        {"remote, wrong password", true, false, remoteTls, basic("painel:s3nha"), 401, "inválido"},
        {"remote, right credentials", true, false, remoteTls, basic("painel:s3nha:forte"), 0, ""},
        {"remote, scheme in other case", true, false, remoteTls,
         "bAsIc " + QByteArray("painel:s3nha:forte").toBase64().toStdString(), 0, ""},
    };
    for (const Case &c : cases) {
        folder.write("Config.ini", c.remoteOn ? "[Configuracao Server]\nPainel Remoto=1\n" : "");
        login->defaultPassword = c.defaultPassword;
        // Four rows send a wrong login from the same remote address. Without this reset the first
        // three would use up the limit and "wrong password" would get 429 instead of 401.
        login->failures.clear();
        std::vector<std::pair<std::string, std::string>> headers{{"Host", c.host}};
        // An empty authorization sends no header at all, which the rule must tell apart from a
        // wrong one. An empty host is still sent, as a Host header without a value.
        if (!c.authorization.empty())
            headers.emplace_back("Authorization", c.authorization);
        RestRequest request(TRequestType::rtGet, "/main", {}, {}, headers);
        request.setClient(c.client);
        const auto refusal = access.check(request);
        if (c.status == 0) {
            // The body is read only when the expectation fails, which is just when there is a
            // refusal to read it from.
            EXPECT_FALSE(refusal) << c.name << ": " << refusal->body;
            continue;
        }
        // Fatal, because the lines below dereference the refusal.
        ASSERT_TRUE(refusal) << c.name;
        EXPECT_EQ(refusal->statusCode, c.status) << c.name;
        EXPECT_NE(message(*refusal).find(c.inMessage), std::string::npos)
            << c.name << ": " << refusal->body;
        // The error envelope around the one message.
        const auto json = nlohmann::json::parse(refusal->body);
        EXPECT_EQ(json["status_code"], c.status) << c.name;
        EXPECT_EQ(json["errors"].size(), 1u) << c.name;
        // The challenge is what makes a browser ask for a login. It has to be the first header of
        // a 401 and must not lead a 403, where no login would help.
        const bool challenged = c.status == 401;
        EXPECT_EQ(!refusal->headers.empty() && refusal->headers[0].first == "WWW-Authenticate",
                  challenged)
            << c.name;
        // Only a wrong login counts toward the limit; asking without credentials does not.
        const bool counted = c.status == 401 && !c.authorization.empty();
        // Rows refused with 403 must leave the count at 0 even though many of them carry
        // credentials.
        EXPECT_EQ(login->failures["203.0.113.9"], counted ? 1 : 0) << c.name;
    }
}

TEST(DashboardAccessTest, FailedLoginsReachTheLimit)
{
    TestFolder folder;
    folder.write("Config.ini", "[Configuracao Server]\nPainel Remoto=1\n");
    auto login = std::make_shared<FakeLogin>();
    const DashboardAccess access(login);
    // Turns "let through" into 200 so that each attempt compares as one status. The request has no
    // Host header, and the right login still gets in, so a remote client is not judged by Host.
    auto attempt = [&](const std::string &credentials) {
        RestRequest request(TRequestType::rtGet, "/autenticar", {}, {},
                            {{"Authorization", basic(credentials)}});
        request.setClient({"198.51.100.7", false, true});
        const auto refusal = access.check(request);
        return refusal ? refusal->statusCode : 200;
    };
    EXPECT_EQ(attempt("painel:x"), 401);
    EXPECT_EQ(attempt("painel:y"), 401);
    // Wrong for FakeLogin because of the capitals. The third failure itself still gets 401, and
    // the block shows from the next attempt on.
    EXPECT_EQ(attempt("PAINEL:s3nha:forte"), 401);
    // Blocked now: even the right password is refused without being looked at.
    EXPECT_EQ(attempt("painel:s3nha:forte"), 429);
    // The blocked attempt added neither a failure nor a success: the count stays at 3, not 4.
    EXPECT_EQ(login->failures["198.51.100.7"], 3);
    EXPECT_EQ(login->successes["198.51.100.7"], 0);
    login->failures.clear();
    EXPECT_EQ(attempt("painel:s3nha:forte"), 200);
    EXPECT_EQ(login->successes["198.51.100.7"], 1);

    // Without a token login, remote clients never get in.
    const DashboardAccess noLogin(nullptr);
    // Setting, TLS and credentials are all in order here, so the missing login is the only reason
    // to refuse. The answer is 403 and not 401, as no credentials could be accepted.
    RestRequest request(TRequestType::rtGet, "/main", {}, {},
                        {{"Authorization", basic("painel:s3nha:forte")}});
    request.setClient({"198.51.100.7", false, true});
    ASSERT_TRUE(noLogin.check(request));
    EXPECT_EQ(noLogin.check(request)->statusCode, 403);
}

// An IPv4 address of this machine other than loopback, for a client that does not look local.
std::string otherLocalAddress()
{
    // Takes the first match in the order Qt lists them. An empty result makes the fixture skip its
    // tests.
    for (const QHostAddress &address : QNetworkInterface::allAddresses())
        if (address.protocol() == QAbstractSocket::IPv4Protocol && !address.isLoopback())
            return address.toString().toStdString();
    return {};
}

// Trimmed because a line break at the end of the file would otherwise become part of the password.
// A file that cannot be opened gives an empty password.
std::string tlsPassword()
{
    QFile f(QString::fromStdString(kTls + "key-password.txt"));
    return f.open(QIODevice::ReadOnly) ? f.readAll().trimmed().toStdString() : std::string();
}

class DashboardHostTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_address = otherLocalAddress();
        // Skipping in SetUp keeps the test body from running, so no test works with an empty
        // address.
        if (m_address.empty())
            GTEST_SKIP() << "this machine has no address besides loopback";
        m_folder.write("www/assets/imgs/png/logo500px.png", "PNG");
        // The page goes where $body stands and the {%...%} mark becomes the connection state,
        // which gives "<html><p>WhatsApp Autenticado</p></html>" for a logged-in engine.
        m_folder.write("assets/pages/master.html", "<html>$body</html>");
        m_folder.write("assets/pages/main/main.html", "<p>{%main_WhatsTitleMenu%}</p>");
        m_login->defaultPassword = false;
        PagesController::install(m_server.router(),
                                 std::make_shared<PagesController>(
                                     m_engine, std::make_shared<DashboardAccess>(m_login)));
    }
    // Also runs after a skipped SetUp, when the server was never started.
    void TearDown() override { m_server.stop(); }

    void start(bool tls)
    {
        // Port 0 lets the system pick a free port, and fetch asks the server which one it got.
        // Each test calls start itself because it chooses between HTTP and HTTPS.
        m_server.start(tls ? ServerHostSettings{0, true,
                                                QString::fromStdString(kTls + "server.crt"),
                                                QString::fromStdString(kTls + "server.key"),
                                                QString::fromStdString(tlsPassword())}
                           : ServerHostSettings{0, false, {}, {}, {}});
        ASSERT_TRUE(m_server.isActive());
    }

    // Opens a new connection for each request. Header lines in the last argument must each end in
    // "\r\n".
    HttpTestClient::Response fetch(bool remote, bool tls, const std::string &method,
                                   const std::string &target, const std::string &headers = {})
    {
        std::optional<HttpTestClient::Tls> options;
        if (tls)
            options = HttpTestClient::Tls{kTls + "ca.crt", 0, 0, {}};
        HttpTestClient client(m_server.port(), options);
        // Has to come before connect, since it chooses the address to connect to. The server then
        // sees m_address as the client too, which the failure count in the HTTPS test relies on.
        if (remote)
            client.setHost(m_address);
        client.connect();
        return client.request(method, target, {}, headers);
    }

    TestFolder m_folder;
    std::string m_address;
    // Shared with the controller, as is the login below, so a test can change their state while
    // the server runs and read what reached them.
    std::shared_ptr<FakeDashboardEngine> m_engine = std::make_shared<FakeDashboardEngine>();
    std::shared_ptr<FakeLogin> m_login = std::make_shared<FakeLogin>();
    RestServer m_server;
};

TEST_F(DashboardHostTest, OtherAddressesGetNoPageByDefault)
{
    start(false);
    // The engine is logged in: a stranger must neither log it out nor start a login.
    m_engine->status = Inject_Initialized;
    for (const char *method : {"GET", "POST", "OPTIONS"}) {
        for (const char *page :
             {"/", "/main", "/autenticar", "/whatsapp_qrcode", "/whatsapp_logof"}) {
            const auto reply = fetch(true, false, method, page);
            EXPECT_EQ(reply.result_int(), 403) << method << " " << page;
            // The setting's name in the reply shows that the refusal comes from remote access
            // being off, as no Config.ini has been written yet.
            EXPECT_NE(reply.body().find("Painel Remoto"), std::string::npos) << reply.body();
        }
    }
    EXPECT_TRUE(m_engine->calls().empty());
    // Static files stay public; the loopback client gets the page.
    EXPECT_EQ(fetch(true, false, "GET", "/assets/imgs/png/logo500px.png").body(), "PNG");
    EXPECT_EQ(fetch(false, false, "GET", "/main").body(),
              "<html><p>WhatsApp Autenticado</p></html>");
    // Opening the pages to the network changes nothing over plain HTTP.
    m_folder.write("Config.ini", "[Configuracao Server]\nPainel Remoto=1\n");
    // The credentials are right and the setting is now on, so plain HTTP is the only reason left
    // for the 403.
    EXPECT_EQ(fetch(true, false, "GET", "/whatsapp_logof",
                    "Authorization: " + basic("painel:s3nha:forte") + "\r\n")
                  .result_int(),
              403);
    EXPECT_TRUE(m_engine->calls().empty());
}

TEST_F(DashboardHostTest, RemoteOverHttpsNeedsTheTokenLogin)
{
    start(true);
    // Written after the server started, so the setting must take effect without a restart.
    m_folder.write("Config.ini", "[Configuracao Server]\nPainel Remoto=1\n");
    const auto challenge = fetch(true, true, "GET", "/main");
    EXPECT_EQ(challenge.result_int(), 401);
    EXPECT_EQ(challenge["WWW-Authenticate"], DashboardAccess::kRealm);
    const std::string good = "Authorization: " + basic("painel:s3nha:forte") + "\r\n";
    EXPECT_EQ(fetch(true, true, "GET", "/main", good).body(),
              "<html><p>WhatsApp Desconectado</p></html>");

    // Forged logins run into the limit; after that the right one is refused too.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(fetch(true, true, "GET", "/whatsapp_logof",
                        "Authorization: " + basic("painel:forjada" + std::to_string(i)) + "\r\n")
                      .result_int(),
                  401);
    // The request without credentials at the top did not count. Had it done so, the third forged
    // login would already have got 429 instead of 401.
    EXPECT_EQ(fetch(true, true, "GET", "/whatsapp_logof", good).result_int(), 429);
    EXPECT_EQ(m_login->failures[m_address], 3);
    EXPECT_TRUE(m_engine->calls().empty());

    // The shipped password keeps the pages closed, with the reason.
    m_login->failures.clear();
    m_login->defaultPassword = true;
    const auto closed = fetch(true, true, "GET", "/main", good);
    EXPECT_EQ(closed.result_int(), 403);
    // Searches the raw body, so the text stops before the accented letter and matches whether or
    // not the JSON escapes it.
    EXPECT_NE(closed.body().find("senha padr"), std::string::npos) << closed.body();
}

} // namespace

namespace {

// The remote login is the token login's account and counts against its shared limit.
TEST(TokenDashboardLoginTest, SharesTheTokenLoginAccountAndItsLimit)
{
    TestFolder folder;
    folder.write("Config.ini", "[Configuracao Server]\nPainel Remoto=1\n");
    TokenLoginSettings settings;
    settings.usuario = "Painel";
    settings.senha = "s3nha:forte";
    // Shared with the login behind access: failures counted through the dashboard show up in
    // limiter.blocked below.
    FailedLoginLimiter limiter;
    const DashboardAccess access(std::make_shared<TokenDashboardLogin>(
        std::make_shared<const TokenCredentials>(settings), limiter));
    auto attempt = [&](const std::string &credentials, const std::string &address) {
        RestRequest request(TRequestType::rtGet, "/main", {}, {},
                            {{"Authorization", basic(credentials)}});
        request.setClient({address, false, true});
        const auto refusal = access.check(request);
        return refusal ? refusal->statusCode : 200;
    };
    EXPECT_EQ(attempt("PAINEL:s3nha:forte", "198.51.100.1"), 200); // user name in any case
    EXPECT_EQ(attempt("painel:S3NHA:FORTE", "198.51.100.1"), 401); // password exactly
    // Starts at 1 because the password in capitals was the first failure. Together they make
    // exactly kMaxFailures.
    for (int i = 1; i < FailedLoginLimiter::kMaxFailures; ++i)
        EXPECT_EQ(attempt("painel:errada", "198.51.100.1"), 401);
    EXPECT_TRUE(limiter.blocked("198.51.100.1")) << "the token request is locked out as well";
    EXPECT_EQ(attempt("painel:s3nha:forte", "198.51.100.1"), 429);
    EXPECT_EQ(attempt("painel:s3nha:forte", "198.51.100.2"), 200) << "per address";

    settings.senha = TokenLoginSettings::kSenhaPadrao;
    // Uses the same limiter but an address without failures, and sends the account's correct
    // password, so the 403 comes from the default password and not from a block or a wrong login.
    const DashboardAccess shipped(std::make_shared<TokenDashboardLogin>(
        std::make_shared<const TokenCredentials>(settings), limiter));
    RestRequest request(TRequestType::rtGet, "/main", {}, {},
                        {{"Authorization", basic("painel:" + settings.senha.toStdString())}});
    request.setClient({"198.51.100.3", false, true});
    ASSERT_TRUE(shipped.check(request));
    EXPECT_EQ(shipped.check(request)->statusCode, 403);
}

} // namespace
