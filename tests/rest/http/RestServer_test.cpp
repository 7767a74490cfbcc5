/*
 * Runs a real RestServer on a port chosen by the system and talks to it over loopback sockets,
 * checking statuses, bodies, headers and when connections close. ServerTest prepares the folder
 * and the routes but does not start the server, so a test can first change limits or add routes,
 * then start it and reach it through server.port(). HttpsTest reuses the same routes behind TLS
 * with the certificates of the test data. Handlers that must block are steered with promises, so
 * those tests wait for events instead of guessing times.
 */
#include "rest/ErrorBody.h"
#include "rest/api/RestServer.h"
#include "rest/http/ApiError.h"
#include "rest/http/ErrosRest.h"
#include "support/HttpTestClient.h"
#include "support/TestFolder.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <future>
#include <gtest/gtest.h>
#include <openssl/ssl.h>
#include <thread>

namespace http = boost::beast::http;

namespace {

const std::string kTls = std::string(RZ_TEST_DATA) + "/tls/";

std::string tlsPassword()
{
    return "senha-de-teste-123"; // as in tests/data/tls/key-password.txt
}

// Checked on error replies as well as good ones: a browser hides a cross-origin reply without the
// allow-origin header from the page, which would then see no status or message.
void expectCors(const HttpTestClient::Response &response)
{
    EXPECT_EQ(response[http::field::access_control_allow_origin], "*");
    EXPECT_EQ(response[http::field::access_control_allow_headers],
              "Content-Type, Origin, Accept, Authorization, X-CUSTOM-HEADER");
}

// A server with a few routes in a fresh application folder ("Max Body MiB" = 1).
class ServerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // This sets the body limit to 1048576 bytes. The announced length of 1048577 and the chunk
        // arithmetic in the tests below depend on it.
        folder.write("Config.ini", "[Configuracao HTTP]\nMax Body MiB=1\n");
        folder.write("www/hello.txt", "olá");
        // This route also answers "/", which is how the tests reach it.
        server.router().addRoute("/main",
                                 [](const RestRequest &, RestResponse &r) { r.body = "pagina"; });
        server.router().addRoute("/echo", [](const RestRequest &request, RestResponse &r) {
            r.contentType = "text/plain";
            // Replies with the full size but at most 32 bytes of content, so a body of 1 MiB is
            // confirmed by a short reply.
            r.body = std::to_string(request.body().size()) + ":" + request.body().substr(0, 32);
        });
        server.router().addRoute("/who", [](const RestRequest &request, RestResponse &r) {
            r.body = request.client().address + (request.client().loopback ? " local" : "") +
                     (request.client().secure ? " tls" : "");
        });
        server.router().addRoute("/crash", [](const RestRequest &, RestResponse &) {
            // The text is there to be searched for: it must not show up in the reply that the
            // client gets.
            throw std::runtime_error("detalhe interno");
        });
        server.router().setErrorReporter([](const std::string &, const TErrorInfo &) {});
    }

    void startPlain()
    {
        // Port 0 asks the system for a free port, TLS is off, and certificate, key and password
        // stay empty.
        server.start(ServerHostSettings{0, false, {}, {}, {}});
        ASSERT_TRUE(server.isActive());
        ASSERT_FALSE(server.isSecure());
    }

    HttpTestClient::Response get(const std::string &target)
    {
        return HttpTestClient::fetch(server.port(), "GET", target);
    }

    TestFolder folder;
    RestServer server;
};

} // namespace

TEST_F(ServerTest, ServesRoutesFilesAndErrorsOnOneKeptAliveConnection)
{
    startPlain();
    // All requests of this test share one connection, so the 404, 403 and 500 replies must each
    // leave it usable for the next request. Malformed requests, tested further down, end theirs
    // instead.
    HttpTestClient client(server.port());
    client.connect();

    auto page = client.request("GET", "/");
    EXPECT_EQ(page.result_int(), 200);
    EXPECT_EQ(page.body(), "pagina");
    EXPECT_EQ(page[http::field::content_type], "application/json; charset=utf-8");
    expectCors(page);

    auto file = client.request("GET", "/hello.txt");
    EXPECT_EQ(file.result_int(), 200);
    EXPECT_EQ(file.body(), "olá");
    EXPECT_EQ(file[http::field::content_type], "text/plain; charset=utf-8");
    expectCors(file);

    auto missing = client.request("GET", "/nada");
    EXPECT_EQ(missing.result_int(), 404);
    EXPECT_EQ(missing.body(), errorBody(404, "Recurso não encontrado"));
    expectCors(missing);

    auto outside = client.request("GET", "/../Config.ini");
    EXPECT_EQ(outside.result_int(), 403);
    expectCors(outside);

    auto crash = client.request("POST", "/crash", "x");
    EXPECT_EQ(crash.result_int(), 500);
    EXPECT_EQ(crash.body(), errorBody(500, "Erro não catalogado"));
    EXPECT_EQ(crash.body().find("detalhe"), std::string::npos);
    expectCors(crash);

    auto echo = client.request("POST", "/echo", "corpo");
    EXPECT_EQ(echo.body(), "5:corpo");

    EXPECT_EQ(client.request("GET", "/who").body(), "127.0.0.1 local");
}

TEST_F(ServerTest, MalformedOrRefusedRequestsGetA4xxAndTheirConnectionCloses)
{
    startPlain();
    struct Case
    {
        const char *name;
        std::string bytes;
        int status;
        // Closes only the sending side after the bytes, so the server learns that no more will
        // come while the client can still read the reply. The case that needs it announces 10
        // bytes and sends 3.
        bool halfClose = false;
    };
    // Left without the blank line that ends the headers: each case adds its own headers and then
    // closes the head itself.
    const std::string post = "POST /echo HTTP/1.1\r\nHost: a\r\n";
    // The oversized length is one byte over the limit and no body follows it, so the 413 has to
    // come from the header alone. Bad framing gives 400, while a compressed body gives 415 and an
    // overlong head 431.
    const Case cases[] = {
        {"bad request line", "GARBAGE\r\n\r\n", 400},
        {"bad chunk size", post + "Transfer-Encoding: chunked\r\n\r\nZZ\r\nabc\r\n0\r\n\r\n", 400},
        {"chunk longer than its size",
         post + "Transfer-Encoding: chunked\r\n\r\n3\r\nabcdef\r\n0\r\n\r\n", 400},
        {"length and chunked", post + "Content-Length: 3\r\nTransfer-Encoding: chunked\r\n\r\n",
         400},
        {"two lengths", post + "Content-Length: 3\r\nContent-Length: 4\r\n\r\nabcd", 400},
        {"unknown transfer coding", post + "Transfer-Encoding: gzip\r\n\r\nabc", 400},
        {"coding before chunked", post + "Transfer-Encoding: gzip, chunked\r\n\r\n0\r\n\r\n", 400},
        {"compressed body", post + "Content-Encoding: gzip\r\nContent-Length: 3\r\n\r\nabc", 415},
        {"headers too large", post + "X-Big: " + std::string(20000, 'a') + "\r\n\r\n", 431},
        {"announced body too large", post + "Content-Length: 1048577\r\n\r\n", 413},
        {"body shorter than announced", post + "Content-Length: 10\r\n\r\nabc", 400, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case needs a new connection because the server closes the previous one.
        HttpTestClient client(server.port());
        client.connect();
        client.send(c.bytes);
        if (c.halfClose)
            client.shutdownSend();
        const auto response = client.readResponse();
        EXPECT_EQ(response.result_int(), c.status);
        EXPECT_EQ(response[http::field::content_type], "application/json; charset=utf-8");
        // rfind() with position 0 can match only at the very start, so this checks how the body
        // begins and leaves the message text open.
        EXPECT_EQ(response.body().rfind(" {      \"status_code\": " + std::to_string(c.status), 0),
                  0u);
        expectCors(response);
        // The reply must announce the close, and the connection must then really close.
        EXPECT_FALSE(response.keep_alive());
        EXPECT_TRUE(client.waitForClose());
    }
    // The server keeps serving everyone else.
    EXPECT_EQ(get("/").body(), "pagina");
}

TEST_F(ServerTest, BodyLimitIsEnforcedWhileReading)
{
    startPlain();
    // Exactly at the limit is fine.
    const std::string full(1024 * 1024, 'x');
    // The prefix "1048576:" is exactly 8 characters long, and the rest of the reply is filler.
    EXPECT_EQ(HttpTestClient::fetch(server.port(), "POST", "/echo", full).body().substr(0, 8),
              "1048576:");

    // A chunked body announces no size: it is refused once it grows past the limit.
    HttpTestClient client(server.port());
    client.connect();
    client.send("POST /echo HTTP/1.1\r\nHost: a\r\nTransfer-Encoding: chunked\r\n\r\n");
    // The size line is hexadecimal: 10000 is 65536 bytes. Sixteen chunks make exactly 1048576
    // bytes, which is still allowed, and the seventeenth goes over. The closing zero chunk is
    // never sent, so the 413 cannot depend on seeing the end of the body.
    const std::string chunk = "10000\r\n" + std::string(0x10000, 'y') + "\r\n";
    for (int i = 0; i < 17; ++i) // 17 x 64 KiB > 1 MiB
        client.send(chunk);
    const auto response = client.readResponse();
    EXPECT_EQ(response.result_int(), 413);
    EXPECT_EQ(response.body(), errorBody(413, "Corpo da requisição acima do limite aceito"));
    expectCors(response);
    EXPECT_TRUE(client.waitForClose());
    EXPECT_EQ(get("/").result_int(), 200);
}

TEST_F(ServerTest, ExpectContinueIsAnsweredBeforeTheBody)
{
    startPlain();
    HttpTestClient client(server.port());
    client.connect();
    client.send(
        "POST /echo HTTP/1.1\r\nHost: a\r\nContent-Length: 4\r\nExpect: 100-continue\r\n\r\n");
    // The body is held back until the interim reply arrives; a server that waited for the body
    // first would leave both sides waiting.
    EXPECT_EQ(client.readResponse().result_int(), 100);
    client.send("abcd");
    EXPECT_EQ(client.readResponse().body(), "4:abcd");
}

TEST_F(ServerTest, SlowClientsAreDroppedWhileOthersAreServed)
{
    // Starts from the current limits so that only the two timeouts change, and sets them before
    // the server starts.
    ServerLimits limits = server.limits();
    limits.readTimeout = std::chrono::milliseconds(300);
    limits.headerTimeout = std::chrono::milliseconds(300);
    server.setLimits(limits);
    startPlain();

    // Three ways to stall: a client that sends nothing, one whose headers lack the final blank
    // line, and one that sends 3 of 100 announced body bytes.
    HttpTestClient idle(server.port()), slowHeader(server.port()), slowBody(server.port());
    idle.connect();
    slowHeader.connect();
    slowHeader.send("GET / HTTP/1.1\r\nHost: a\r\n");
    slowBody.connect();
    slowBody.send("POST /echo HTTP/1.1\r\nHost: a\r\nContent-Length: 100\r\n\r\nabc");

    EXPECT_EQ(get("/").body(), "pagina");
    EXPECT_TRUE(idle.waitForClose());
    EXPECT_TRUE(slowHeader.waitForClose());
    EXPECT_TRUE(slowBody.waitForClose());
}

TEST_F(ServerTest, ABlockedHandlerDoesNotStallOtherRequests)
{
    // entered tells the test that the handler is running, and release lets it go on. The handler
    // holds its own copy of the shared future but uses entered by reference. A promise can be set
    // only once, so /block may be requested only once per test.
    std::promise<void> entered, release;
    auto released = release.get_future().share();
    server.router().addRoute("/block", [&, released](const RestRequest &, RestResponse &r) {
        entered.set_value();
        // The time limit frees the handler's thread even if the test ends early and never sets
        // release.
        released.wait_for(std::chrono::seconds(30));
        r.body = "liberado";
    });
    startPlain();

    HttpTestClient blocked(server.port());
    blocked.connect();
    blocked.send("GET /block HTTP/1.1\r\nHost: a\r\n\r\n");
    // Only after this wait is the handler known to be blocked, so the requests that follow really
    // overlap with it.
    ASSERT_EQ(entered.get_future().wait_for(std::chrono::seconds(20)), std::future_status::ready);

    EXPECT_EQ(get("/").body(), "pagina");
    EXPECT_EQ(get("/hello.txt").body(), "olá");
    release.set_value();
    EXPECT_EQ(blocked.readResponse().body(), "liberado");
}

TEST_F(ServerTest, StopDoesNotWaitForAHandlerThatIsStillRunning)
{
    std::promise<void> entered, release;
    auto released = release.get_future().share();
    // Set as the handler's last step. The handler refers to promises that live in this test, so
    // the test must not return before finished is set.
    std::promise<void> finished;
    server.router().addRoute("/block", [&, released](const RestRequest &, RestResponse &r) {
        entered.set_value();
        released.wait_for(std::chrono::seconds(30));
        r.body = "tarde";
        finished.set_value();
    });
    startPlain();
    HttpTestClient blocked(server.port());
    blocked.connect();
    blocked.send("GET /block HTTP/1.1\r\nHost: a\r\n\r\n");
    ASSERT_EQ(entered.get_future().wait_for(std::chrono::seconds(20)), std::future_status::ready);

    // release is set only further down, so the handler is still blocked when stop() is called and
    // its client sees the connection close before any reply.
    server.stop(); // the handler may be waiting for this very thread in the program
    EXPECT_FALSE(server.isActive());
    EXPECT_TRUE(blocked.waitForClose());
    release.set_value();
    // The handler resumes after the stop and still writes its response, so this also covers a
    // reply whose connection is already gone.
    EXPECT_EQ(finished.get_future().wait_for(std::chrono::seconds(20)), std::future_status::ready);

    startPlain(); // and the host starts again
    EXPECT_EQ(get("/").body(), "pagina");
}

TEST_F(ServerTest, AtTheCapIdleConnectionsMakeRoomButRequestsUnderWayDoNot)
{
    ServerLimits limits = server.limits();
    // Small enough for two clients to fill, so that the next connection is the one over the cap.
    limits.maxConnections = 2;
    server.setLimits(limits);
    startPlain();

    {
        // An idle connection is closed for a newcomer.
        HttpTestClient idle(server.port()), served(server.port());
        // One client never sends anything and the other keeps its connection open after a reply,
        // so both places are taken. get() then needs a third, and the silent client is the one
        // that loses its place.
        idle.connect();
        served.connect();
        EXPECT_EQ(served.request("GET", "/").body(), "pagina");
        EXPECT_EQ(get("/").body(), "pagina");
        EXPECT_TRUE(idle.waitForClose());
    }
    // Both clients closed at the end of the block above, but the server learns of it a little
    // later. Without the pause their places could still count as taken.
    const auto settle = [] { std::this_thread::sleep_for(std::chrono::milliseconds(300)); };
    settle(); // the server sees those close

    // Two requests whose bodies are still arriving keep their places: a third is closed. The
    // server's "100 Continue" says it has read a head, so the test need not guess when.
    const std::string head = "POST /echo HTTP/1.1\r\nHost: a\r\nExpect: 100-continue\r\n"
                             "Content-Length: 9\r\n\r\n";
    // Held by pointer so that the test can destroy this client, and with it the connection, in the
    // middle of the request.
    auto first = std::make_unique<HttpTestClient>(server.port());
    HttpTestClient second(server.port()), third(server.port());
    for (HttpTestClient *client : {first.get(), &second}) {
        client->connect();
        client->send(head);
        ASSERT_EQ(client->readResponse().result_int(), 100);
        // Two of the nine announced bytes, which keeps the request under way. The other client
        // later sends the missing seven, "cdefghi", and gets its normal reply.
        client->send("ab");
    }
    third.connect();
    EXPECT_TRUE(third.waitForClose());
    second.send("cdefghi");
    EXPECT_EQ(second.readResponse().body(), "9:abcdefghi");

    first.reset(); // frees a slot once the server has seen the close
    bool servedAgain = false;
    // Until the server notices the close, the new connection may be refused and get() throws. Each
    // throw is followed by a pause of 100 ms, so the pauses add up to 20 seconds at most.
    for (int attempt = 0; attempt < 200 && !servedAgain; ++attempt) {
        try {
            servedAgain = get("/").body() == "pagina";
        } catch (const std::runtime_error &) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    }
    EXPECT_TRUE(servedAgain);
}

TEST_F(ServerTest, MaxBodySettingIsReadFromConfigIni)
{
    struct Case
    {
        const char *content;
        std::uint64_t mebibytes;
    };
    // A missing value, zero and text that is no number all give the default of 100 MiB, while a
    // value that is too large is cut to 1024 MiB and not replaced by the default.
    const Case cases[] = {
        {"", 100},
        {"[Configuracao HTTP]\nMax Body MiB=5\n", 5},
        {"[Configuracao HTTP]\nMax Body MiB=0\n", 100},
        {"[Configuracao HTTP]\nMax Body MiB=abc\n", 100},
        {"[Configuracao HTTP]\nMax Body MiB=999999\n", 1024},
    };
    for (const auto &c : cases) {
        folder.write("Config.ini", c.content);
        // The setting is read from the file just written, with no server started. The 64-bit field
        // keeps the product exact.
        EXPECT_EQ(RestServer::configuredMaxBodyBytes(), c.mebibytes * 1024 * 1024) << c.content;
    }
}

TEST_F(ServerTest, FailedStartsThrowAndLeaveTheHostInactive)
{
    startPlain();
    // The running fixture server holds this port, which gives the second host a port that is
    // certainly in use.
    const int taken = server.port();

    RestServer other;
    struct Case
    {
        const char *name;
        ServerHostSettings settings;
        const char *reason;
    };
    const QString cert = QString::fromStdString(kTls + "server.crt");
    const QString key = QString::fromStdString(kTls + "server.key");
    const QString password = QString::fromStdString(tlsPassword());
    // Each case spoils one thing and keeps the others valid, so the expected words point at that
    // cause. The last one pairs the server's certificate with a key that belongs to another and
    // passes the usual password, so the message must be about the mismatch.
    const Case cases[] = {
        {"port in use", {taken, false, {}, {}, {}}, "em uso"},
        {"port out of range", {70000, false, {}, {}, {}}, "porta inválida"},
        {"SSL without certificate", {0, true, {}, key, password}, "certificado"},
        {"SSL without key", {0, true, cert, {}, password}, "chave privada"},
        {"SSL without password", {0, true, cert, key, {}}, "senha da chave"},
        {"missing certificate file", {0, true, cert + ".nada", key, password}, "não encontrado"},
        {"wrong key password", {0, true, cert, key, "errada"}, "senha incorreta"},
        {"key of another certificate",
         {0, true, cert, QString::fromStdString(kTls + "untrusted.key"), password},
         "não corresponde"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        try {
            other.start(c.settings);
            ADD_FAILURE() << "started";
        } catch (const std::runtime_error &error) {
            EXPECT_NE(std::string(error.what()).find(c.reason), std::string::npos) << error.what();
            // Start errors have to fit on one line.
            EXPECT_EQ(std::string(error.what()).find('\n'), std::string::npos);
        }
        EXPECT_FALSE(other.isActive());
        EXPECT_FALSE(other.isSecure());
    }
    // The occupied port is still served by its owner, and the failed host can start later.
    EXPECT_EQ(get("/").body(), "pagina");
    // The same object that refused every start above must now work, so a failed start may leave
    // nothing behind that blocks a later one.
    other.start(ServerHostSettings{0, false, {}, {}, {}});
    EXPECT_TRUE(other.isActive());
}

class HttpsTest : public ServerTest
{
protected:
    // The plain server's counterpart: the routes and files come from ServerTest::SetUp(), and the
    // certificate, key and password must belong together or start() throws.
    void startTls()
    {
        server.start(ServerHostSettings{0, true, QString::fromStdString(kTls + "server.crt"),
                                        QString::fromStdString(kTls + "server.key"),
                                        QString::fromStdString(tlsPassword())});
        ASSERT_TRUE(server.isActive());
        ASSERT_TRUE(server.isSecure());
    }
};

TEST_F(HttpsTest, Tls12ClientIsServed)
{
    startTls();
    // Both version bounds are TLS 1.2, so the handshake can succeed with that version only. The
    // test CA is given for checking the server's certificate.
    HttpTestClient client(server.port(),
                          HttpTestClient::Tls{kTls + "ca.crt", TLS1_2_VERSION, TLS1_2_VERSION, {}});
    client.connect();
    const auto response = client.request("GET", "/");
    EXPECT_EQ(response.body(), "pagina");
    expectCors(response);
    EXPECT_EQ(client.request("GET", "/nada").result_int(), 404);
    // The " tls" ending comes from client().secure, which shows that handlers can tell an
    // encrypted connection from a plain one.
    EXPECT_EQ(client.request("GET", "/who").body(), "127.0.0.1 local tls");

    // A client that allows anything still ends up on TLS 1.2.
    HttpTestClient modern(server.port(), HttpTestClient::Tls{kTls + "ca.crt", 0, 0, {}});
    modern.connect();
    EXPECT_EQ(modern.request("GET", "/").body(), "pagina");
}

TEST_F(HttpsTest, OlderProtocolsAndPlainHttpAreRefused)
{
    startTls();
    // The client itself allows TLS 1.1 (security level 0), so the refusal is the server's.
    HttpTestClient old(
        server.port(),
        HttpTestClient::Tls{{}, TLS1_1_VERSION, TLS1_1_VERSION, "DEFAULT:@SECLEVEL=0"});
    try {
        old.connect();
        ADD_FAILURE() << "TLS 1.1 handshake succeeded";
    } catch (const std::runtime_error &error) {
        // OpenSSL reports this text when the other side sends the alert, so finding it shows that
        // the server turned the version down and the client did not give up by itself.
        EXPECT_NE(std::string(error.what()).find("alert protocol version"), std::string::npos)
            << error.what();
    }

    // Plain HTTP is no valid start of a TLS handshake, so the test expects the connection to end
    // and reads no HTTP reply.
    HttpTestClient plain(server.port());
    plain.connect();
    plain.send("GET / HTTP/1.1\r\nHost: a\r\n\r\n");
    EXPECT_TRUE(plain.waitForClose());

    // After two failed handshakes a proper client must still get through.
    HttpTestClient good(server.port(), HttpTestClient::Tls{kTls + "ca.crt", 0, 0, {}});
    good.connect();
    EXPECT_EQ(good.request("GET", "/").body(), "pagina");
}
