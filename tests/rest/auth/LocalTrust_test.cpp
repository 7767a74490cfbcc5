// Trust for this machine's clients and the origin of browser requests: which Host names this
// server, which requests come from a page of another origin, and what that means for the token
// login's public default password and for the events on a running server.
#include "rest/ApiTestServer.h"
#include "rest/api/PagesController.h"
#include "rest/auth/LocalTrust.h"
#include "rest/auth/RequestOrigin.h"
#include "support/FakeDashboardEngine.h"

namespace {

using Headers = std::vector<std::pair<std::string, std::string>>;

RestRequest trustRequest(Headers headers, ClientInfo client = {"127.0.0.1", true, false})
{
    RestRequest request(TRequestType::rtGet, "/main", {}, {}, std::move(headers));
    request.setClient(std::move(client));
    return request;
}

TEST(LocalTrustTest, HostNamesThisServerByCase)
{
    TestFolder folder;
    folder.write("Config.ini",
                 "[Configuracao Server]\nHosts Permitidos= gateway.lan , Painel.Casa\n");
    struct Case
    {
        const char *host;
        bool ours;
    };
    const Case cases[] = {
        {"127.0.0.1", true},
        {"127.0.0.1:2023", true},
        {"127.42.0.9:1", true}, // all of 127.0.0.0/8
        {"localhost", true},
        {"LocalHost:8080", true},
        {"[::1]", true},
        {"[::1]:2023", true},
        {"[::ffff:127.0.0.1]:2023", true},
        {"gateway.lan:2023", true}, // listed, any port
        {"PAINEL.casa", true},
        {"attacker.example", false},
        {"attacker.example:2023", false},
        {"localhost.attacker.example", false},
        {"127.0.0.1.attacker.example", false},
        {"192.0.2.10:2023", false},
        {"[::2]:2023", false},
        {"::1", false}, // an IPv6 address is bracketed in Host
        {"127.0.0.1:20x3", false},
        {"[::1", false},
        {"", false},
        {"lan", false}, // no part of a listed name
    };
    for (const Case &c : cases)
        EXPECT_EQ(LocalTrust::namesThisServer(c.host), c.ours) << '"' << c.host << '"';

    // The list is empty by default: a name is trusted only once it is listed.
    folder.write("Config.ini", "");
    EXPECT_FALSE(LocalTrust::namesThisServer("gateway.lan:2023"));
    EXPECT_TRUE(LocalTrust::namesThisServer("localhost:2023"));

    // Only a loopback client gets the trust, whatever Host it names.
    EXPECT_TRUE(LocalTrust::granted(trustRequest({{"Host", "127.0.0.1:2023"}})));
    EXPECT_FALSE(LocalTrust::granted(trustRequest({{"Host", "attacker.example"}})));
    EXPECT_FALSE(LocalTrust::granted(
        trustRequest({{"Host", "127.0.0.1:2023"}}, {"192.0.2.7", false, false})));
    const RestResponse refusal = LocalTrust::foreignHostRefusal();
    EXPECT_EQ(refusal.statusCode, 403);
    EXPECT_EQ(nlohmann::json::parse(refusal.body).at("status_code"), 403);
}

TEST(RequestOriginTest, OriginsAreSchemeHostAndPort)
{
    struct Case
    {
        const char *url;
        const char *origin;
    };
    const Case cases[] = {
        {"http://127.0.0.1:2023/autenticar?x=1", "http://127.0.0.1:2023"},
        {"HTTP://LocalHost:2023#top", "http://localhost:2023"},
        {"http://127.0.0.1:80/", "http://127.0.0.1"},
        {"https://[::1]:443/x", "https://[::1]"},
        {"https://host:8443", "https://host:8443"},
        {"null", ""},
        {"file:///etc/passwd", ""},
        {"http://user@host/", ""},
        {"http:///path", ""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(RequestOrigin::originOf(c.url), c.origin) << c.url;

    EXPECT_EQ(RequestOrigin::ownOrigin(trustRequest({{"Host", "127.0.0.1:80"}})),
              "http://127.0.0.1");
    EXPECT_EQ(RequestOrigin::ownOrigin(
                  trustRequest({{"Host", "Gateway.LAN:443"}}, {"192.0.2.7", false, true})),
              "https://gateway.lan");
    // Without a Host no Origin can be its own.
    EXPECT_TRUE(RequestOrigin::foreign(trustRequest({{"Origin", "http://127.0.0.1:2023"}})));
    EXPECT_FALSE(RequestOrigin::foreign(trustRequest({})));
    // Behind a proxy that ends TLS the page came over https for the host we see over http;
    // the other way round (a plain page driving the TLS dashboard) stays foreign.
    const std::string plainHost = "gw.example";
    EXPECT_FALSE(RequestOrigin::foreign(
        trustRequest({{"Host", plainHost}, {"Origin", "https://gw.example"}})));
    EXPECT_FALSE(RequestOrigin::foreign(
        trustRequest({{"Host", plainHost}, {"Referer", "https://gw.example/autenticar"}})));
    EXPECT_TRUE(RequestOrigin::foreign(
        trustRequest({{"Host", plainHost}, {"Origin", "https://evil.example"}})));
    EXPECT_TRUE(RequestOrigin::foreign(trustRequest(
        {{"Host", "gw.example"}, {"Origin", "http://gw.example"}}, {"192.0.2.7", false, true})));
}

// The public default password, the pages' trust and the events on the running server.
class OriginServerTest : public ApiTestServer
{
protected:
    HttpTestClient::Response getToken(const std::string &headers)
    {
        return call("POST", "/GetToken", "usuario=mvffg&senha=Mwp1406937",
                    "Content-Type: application/x-www-form-urlencoded\r\n" + headers);
    }
};

TEST_F(OriginServerTest, DefaultPasswordOnlyForThisMachineAndNoOtherOrigin)
{
    ASSERT_TRUE(settings.usesDefaultPassword());
    const std::string port = std::to_string(server.port());
    struct Case
    {
        const char *what;
        std::string headers;
        int status;
    };
    const Case cases[] = {
        {"curl on this machine", "", 200},
        {"by the loopback address", "Host: 127.0.0.1:" + port + "\r\n", 200},
        {"the gateway's own page", "Origin: http://localhost\r\nSec-Fetch-Site: same-origin\r\n",
         200},
        {"a rebound name", "Host: attacker.example:" + port + "\r\n", 403},
        {"a cross-site page", "Sec-Fetch-Site: cross-site\r\n", 403},
        {"a same-site page", "Sec-Fetch-Site: same-site\r\n", 403},
        {"a foreign Origin", "Origin: http://127.0.0.2:8080\r\n", 403},
        {"a foreign Referer", "Referer: http://attacker.example/\r\n", 403},
    };
    for (const Case &c : cases) {
        const auto reply = getToken(c.headers);
        EXPECT_EQ(reply.result_int(), c.status) << c.what << ": " << reply.body();
        EXPECT_EQ(reply.body().find("\"token\"") != std::string::npos, c.status == 200) << c.what;
        if (c.status == 403)
            EXPECT_NE(reply.body().find("senha padrão"), std::string::npos) << reply.body();
        // GetToken is an event: any origin may read its answers (a refusal holds no secret).
        EXPECT_EQ(reply[boost::beast::http::field::access_control_allow_origin], "*") << c.what;
    }
}

TEST_F(OriginServerTest, OwnPasswordFromAnyNameAndTokenEventsFromAnyOrigin)
{
    // A token works whatever name or page the client uses: events need no local trust.
    const std::string bearer = "Authorization: Bearer " + token() + "\r\n";
    for (const std::string &extra :
         {std::string("Host: attacker.example\r\n"), std::string("Sec-Fetch-Site: cross-site\r\n"),
          std::string("Origin: http://elsewhere.example\r\n")}) {
        const auto reply = call("GET", "/wqrcode", {}, bearer + extra);
        EXPECT_EQ(reply.result_int(), 200) << extra << reply.body();
        EXPECT_EQ(reply[boost::beast::http::field::access_control_allow_origin], "*") << extra;
    }
    // An installation's own password logs in by any name and from any page, as before.
    settings.senha = QStringLiteral("uma senha nossa");
    api = std::make_unique<RestApi>(link, settings, limiter, attachments(),
                                    [this] { return now.load(); });
    api->install(server.router());
    const auto own = call("POST", "/GetToken", "usuario=mvffg&senha=uma%20senha%20nossa",
                          "Content-Type: application/x-www-form-urlencoded\r\n"
                          "Host: gateway.example\r\nSec-Fetch-Site: cross-site\r\n");
    EXPECT_EQ(own.result_int(), 200) << own.body();
}

// On the wire: the pages carry no CORS headers and forbid frames; a rebound name gets no page
// and reaches no engine; static files and events keep their CORS headers.
TEST(DashboardOnTheWireTest, PagesForbidFramesAndOtherOriginsReadNothing)
{
    TestFolder folder;
    folder.write("assets/pages/master.html", "<html>$body</html>");
    folder.write("assets/pages/main/main.html", "<p>{%main_WhatsTitleMenu%}</p>");
    folder.write("www/site.css", "body{}");
    auto engine = std::make_shared<FakeDashboardEngine>();
    RestServer server;
    PagesController::install(server.router(), std::make_shared<PagesController>(
                                                  engine, std::make_shared<DashboardAccess>()));
    server.start(ServerHostSettings{0, false, {}, {}, {}});
    ASSERT_TRUE(server.isActive());
    namespace http = boost::beast::http;
    const std::string own = "Host: 127.0.0.1:" + std::to_string(server.port()) + "\r\n";
    const auto page = HttpTestClient::fetch(server.port(), "GET", "/main", {}, own);
    EXPECT_EQ(page.body(), "<html><p>WhatsApp Desconectado</p></html>");
    EXPECT_EQ(page.count(http::field::access_control_allow_origin), 0u);
    EXPECT_EQ(page["X-Frame-Options"], "DENY");
    EXPECT_EQ(page["Content-Security-Policy"], "frame-ancestors 'none'");
    for (const char *target : {"/main", "/autenticar", "/whatsapp_qrcode", "/whatsapp_logof"}) {
        for (const char *method : {"GET", "POST", "OPTIONS"}) {
            const auto rebound = HttpTestClient::fetch(server.port(), method, target, {},
                                                       "Host: attacker.example\r\n");
            EXPECT_EQ(rebound.result_int(), 403) << method << target;
            EXPECT_NE(rebound.body().find("Host não reconhecido"), std::string::npos);
            EXPECT_EQ(rebound.count(http::field::access_control_allow_origin), 0u);
        }
    }
    const auto crossSite = HttpTestClient::fetch(server.port(), "GET", "/whatsapp_logof", {},
                                                 own + "Sec-Fetch-Site: cross-site\r\n");
    EXPECT_EQ(crossSite.result_int(), 403);
    EXPECT_EQ(crossSite["X-Frame-Options"], "DENY");
    EXPECT_TRUE(engine->calls().empty());
    const auto style = HttpTestClient::fetch(server.port(), "GET", "/site.css", {}, own);
    EXPECT_EQ(style.body(), "body{}");
    EXPECT_EQ(style[http::field::access_control_allow_origin], "*");
    server.stop();
}

} // namespace
