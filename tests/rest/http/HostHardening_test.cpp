// The host as a hostile or careless client meets it: crowds of slow connections, oversized
// chunk framing, large uploads, weak TLS offers and ambiguous headers.
#include "rest/api/RestServer.h"
#include "rest/http/ErrosRest.h"
#include "support/HttpTestClient.h"
#include "support/TestFolder.h"

#include <QDir>
#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/write.hpp>
#include <filesystem>
#include <fstream>
#include <future>
#include <gtest/gtest.h>
#include <openssl/ssl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace net = boost::asio;
namespace fs = std::filesystem;
using tcp = net::ip::tcp;
using namespace std::chrono_literals;

namespace {

const std::string kTls = std::string(RZ_TEST_DATA) + "/tls/";

// Many raw connections that say little and never finish.
class Crowd
{
public:
    Crowd(int port, int count, const std::string &opening)
    {
        const tcp::endpoint server(net::ip::make_address_v4("127.0.0.1"),
                                   static_cast<unsigned short>(port));
        for (int i = 0; i < count; ++i) {
            auto &socket = m_sockets.emplace_back(m_io);
            socket.connect(server);
            if (!opening.empty())
                net::write(socket, net::buffer(opening));
        }
    }

    // Sends one more byte on every connection still open; returns how many are open.
    size_t trickle()
    {
        size_t open = 0;
        for (auto &socket : m_sockets) {
            if (!socket.is_open())
                continue;
            boost::system::error_code error;
            net::write(socket, net::buffer("x", 1), error);
            if (error || closedByPeer(socket))
                socket.close();
            else
                ++open;
        }
        return open;
    }

private:
    static bool closedByPeer(tcp::socket &socket)
    {
        socket.non_blocking(true);
        char byte;
        boost::system::error_code error;
        socket.read_some(net::buffer(&byte, 1), error);
        return error && error != net::error::would_block;
    }

    net::io_context m_io;
    std::vector<tcp::socket> m_sockets;
};

size_t residentBytes()
{
    std::ifstream statm("/proc/self/statm");
    size_t total = 0, resident = 0;
    statm >> total >> resident;
    return resident * static_cast<size_t>(::sysconf(_SC_PAGESIZE));
}

class HostHardening : public ::testing::Test
{
protected:
    void SetUp() override
    {
        folder.write("Config.ini", "[Configuracao HTTP]\nMax Body MiB=64\n");
        folder.write("www/hello.txt", "olá");
        server.router().addRoute("/main",
                                 [](const RestRequest &, RestResponse &r) { r.body = "pagina"; });
        server.router().addRoute("/size", [](const RestRequest &request, RestResponse &r) {
            r.body = std::to_string(request.bodySize());
        });
        server.router().setErrorReporter([](const std::string &, const TErrorInfo &) {});
    }

    void start(const ServerLimits &limits, bool tls = false)
    {
        server.setLimits(limits);
        if (tls)
            server.start(ServerHostSettings{0, true, QString::fromStdString(kTls + "server.crt"),
                                            QString::fromStdString(kTls + "server.key"),
                                            QStringLiteral("senha-de-teste-123")});
        else
            server.start(ServerHostSettings{0, false, {}, {}, {}});
        ASSERT_TRUE(server.isActive());
    }

    // One request on a fresh connection that must be answered within a few seconds.
    HttpTestClient::Response quickly(const std::string &target, bool tls = false)
    {
        std::optional<HttpTestClient::Tls> options;
        if (tls)
            options = HttpTestClient::Tls{kTls + "ca.crt", 0, 0, {}};
        HttpTestClient client(server.port(), options, 5s);
        client.connect();
        return client.request("GET", target);
    }

    HttpTestClient::Response raw(const std::string &bytes)
    {
        HttpTestClient client(server.port());
        client.connect();
        client.send(bytes);
        return client.readResponse();
    }

    std::vector<std::string> spoolFiles() const
    {
        std::vector<std::string> names;
        std::error_code error;
        for (const auto &entry :
             fs::directory_iterator(folder.file("TempUploads").toStdString(), error))
            names.push_back(entry.path().string());
        return names;
    }

    TestFolder folder;
    RestServer server;
};

} // namespace

TEST_F(HostHardening, CrowdsStuckBeforeTheirRequestMakeRoomForNewcomers)
{
    // Far more stuck connections than the cap: each newcomer closes the oldest of them, so
    // a normal client is answered at once instead of after the header deadline.
    struct Case
    {
        const char *name;
        bool tls;
        std::string opening;
    };
    const Case cases[] = {
        {"partial request line", false, "GET /hel"},
        {"headers never finished", false, "GET / HTTP/1.1\r\nHost: a\r\nX-A: 1\r\n"},
        {"silent TLS connection", true, ""},
        {"TLS handshake cut short", true, std::string("\x16\x03\x01\x02\x00\x01", 6)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ServerLimits limits;
        limits.maxConnections = 64;
        start(limits, c.tls);
        Crowd crowd(server.port(), 300, c.opening);
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(quickly("/hello.txt", c.tls).body(), "olá");
        server.stop();
    }
}

TEST_F(HostHardening, TrickledBodiesAreDroppedForTooSlowARateWhileOthersAreServed)
{
    ServerLimits limits;
    limits.bodyGrace = 200ms;
    limits.bodyRateWindow = 1000ms; // wide enough that a loaded machine's pauses do not count
    limits.bodyMinBytesPerSecond = 1024;
    start(limits);
    // One byte each 50 ms keeps every single pause far below readTimeout (30 s).
    Crowd crowd(server.port(), 300,
                "POST /size HTTP/1.1\r\nHost: a\r\nContent-Length: 100000\r\n\r\nx");
    EXPECT_EQ(quickly("/hello.txt").body(), "olá");
    size_t open = 300;
    const auto deadline = std::chrono::steady_clock::now() + 15s;
    while (open > 0 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(50ms);
        open = crowd.trickle();
    }
    EXPECT_EQ(open, 0u);
    EXPECT_EQ(quickly("/hello.txt").body(), "olá");

    // A body sent at a fair pace is not cut off by the rate rule.
    HttpTestClient fair(server.port());
    fair.connect();
    fair.send("POST /size HTTP/1.1\r\nHost: a\r\nContent-Length: 7200\r\n\r\n");
    for (int i = 0; i < 24; ++i) { // 1.4 s: past the grace and a whole window
        std::this_thread::sleep_for(60ms);
        fair.send(std::string(300, 'y'));
    }
    EXPECT_EQ(fair.readResponse().body(), "7200");
}

TEST_F(HostHardening, ChunkExtensionsAndTrailersCountAgainstTheHeaderLimit)
{
    start(ServerLimits{});
    const std::string head = "POST /size HTTP/1.1\r\nHost: a\r\nTransfer-Encoding: chunked\r\n\r\n";
    std::string manySmall;
    for (int i = 0; i < 200; ++i) // 200 chunks of one byte, each with a 100-byte extension
        manySmall += "1;e=" + std::string(96, 'v') + "\r\nz\r\n";
    struct Case
    {
        const char *name;
        std::string body;
        int status;
    };
    const Case cases[] = {
        {"one extension that never ends", "5;a=" + std::string(40000, 'a'), 431},
        {"many extensions", manySmall + "0\r\n\r\n", 431},
        {"huge trailer", "1\r\nz\r\n0\r\nX-T: " + std::string(66000, 't') + "\r\n\r\n", 431},
        {"small extension and trailer", "1;a=b\r\nz\r\n0\r\nX-T: 1\r\n\r\n", 200},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        HttpTestClient client(server.port());
        client.connect();
        client.send(head + c.body);
        const auto response = client.readResponse();
        EXPECT_EQ(response.result_int(), c.status);
        if (c.status != 200) {
            EXPECT_EQ(
                response.body(),
                EnvelopeErro(431, MensagemJson("Cabeçalhos da requisição acima do limite aceito")));
            EXPECT_TRUE(client.waitForClose());
        }
    }
}

TEST_F(HostHardening, LargeUploadsGoToAPrivateFileThatIsRemovedWithTheRequest)
{
    const fs::path saved = folder.file("saved.bin").toStdString();
    std::promise<std::string> seen;
    server.router().addRoute("/upload", [&](const RestRequest &request, RestResponse &r) {
        const RestParam *file = request.param("arquivo");
        const RestParam *name = request.param("nome");
        if (!file || !name || !file->spooled) {
            r.statusCode = 400;
            return;
        }
        struct stat info
        {
        };
        ::stat(file->spooled->path().c_str(), &info);
        seen.set_value(std::to_string(info.st_mode & 0777) + " " + name->value + " " +
                       std::to_string(file->content().size()));
        file->saveTo(saved);
        r.body = "ok";
    });
    start(ServerLimits{});

    const std::string content(3 * 1024 * 1024 + 7, 'q');
    const std::string body = "--B\r\nContent-Disposition: form-data; name=\"nome\"\r\n\r\nfoto\r\n"
                             "--B\r\nContent-Disposition: form-data; name=\"arquivo\"; "
                             "filename=\"a.bin\"\r\n\r\n" +
                             content + "\r\n--B--\r\n";
    const auto response =
        HttpTestClient::fetch(server.port(), "POST", "/upload", body,
                              "Content-Type: multipart/form-data; boundary=B\r\n");
    EXPECT_EQ(response.body(), "ok");
    EXPECT_EQ(seen.get_future().get(),
              std::to_string(0600) + " foto " + std::to_string(content.size()));
    std::ifstream in(saved, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), content);
    EXPECT_TRUE(spoolFiles().empty());
}

TEST_F(HostHardening, AStalledLargeUploadHoldsDiskNotMemory)
{
    start(ServerLimits{});
    HttpTestClient client(server.port());
    client.connect();
    client.send("POST /size HTTP/1.1\r\nHost: a\r\nContent-Length: 60000000\r\n\r\n");
    const std::string piece(1024 * 1024, 'm');
    const size_t before = residentBytes();
    for (int i = 0; i < 40; ++i)
        client.send(piece);
    // Wait until the server has taken what was sent, then look at what it holds.
    std::vector<std::string> files;
    std::uintmax_t size = 0;
    for (int i = 0; i < 200 && size < 40u * piece.size(); ++i) {
        std::this_thread::sleep_for(50ms);
        files = spoolFiles();
        std::error_code error;
        size = files.size() == 1 ? fs::file_size(files.front(), error) : 0;
    }
    EXPECT_EQ(size, 40u * piece.size());
    const size_t grown = residentBytes() - std::min(before, residentBytes());
    EXPECT_LT(grown, 16u * 1024 * 1024) << "the body is held in memory";

    client.shutdownSend(); // the client gives up: the half-received body is thrown away
    EXPECT_TRUE(client.waitForClose());
    for (int i = 0; i < 100 && !spoolFiles().empty(); ++i)
        std::this_thread::sleep_for(50ms);
    EXPECT_TRUE(spoolFiles().empty());
}

TEST_F(HostHardening, AfterARefusalOnlyALittleMoreIsRead)
{
    start(ServerLimits{});
    HttpTestClient client(server.port());
    client.connect();
    client.send("POST /size HTTP/1.1\r\nHost: a\r\nContent-Length: 4294967296\r\n\r\n");
    EXPECT_EQ(client.readResponse().result_int(), 413);
    // The server stops reading after a small amount: sending soon fails, long before the
    // announced 4 GiB (or even what the socket buffers can take) has gone out.
    const std::string piece(256 * 1024, 'z');
    size_t sent = 0;
    try {
        for (; sent < 256u * 1024 * 1024; sent += piece.size())
            client.send(piece);
    } catch (const std::runtime_error &) {
    }
    EXPECT_LT(sent, 64u * 1024 * 1024);
}

TEST_F(HostHardening, HostHeaderAndFoldedLinesMustBeUnambiguous)
{
    start(ServerLimits{});
    struct Case
    {
        const char *request;
        int status;
    };
    const Case cases[] = {
        {"GET /hello.txt HTTP/1.1\r\n\r\n", 400},
        {"GET /hello.txt HTTP/1.1\r\nHost: a\r\nHost: b\r\n\r\n", 400},
        {"GET /hello.txt HTTP/1.1\r\nHost: a\r\n\r\n", 200},
        {"GET /hello.txt HTTP/1.0\r\n\r\n", 200}, // HTTP/1.0 has no Host requirement
        {"POST /size HTTP/1.1\r\nHost: a\r\nTransfer-Encoding:\r\n chunked\r\n\r\n"
         "1\r\nz\r\n0\r\n\r\n",
         400},
        {"GET /hello.txt HTTP/1.1\r\nHost: a\r\nX-A: 1\r\n\tcontinued\r\n\r\n", 400},
    };
    for (const auto &c : cases)
        EXPECT_EQ(raw(c.request).result_int(), c.status) << c.request;
}

TEST_F(HostHardening, OnlyForwardSecretAeadSuitesAreAccepted)
{
    start(ServerLimits{}, true);
    struct Case
    {
        const char *ciphers;
        const char *groups;
        bool accepted;
    };
    const Case cases[] = {
        {"ECDHE-RSA-AES128-SHA", "", false},      // CBC
        {"AES128-GCM-SHA256", "", false},         // no forward secrecy
        {"AES256-SHA", "", false},                // neither
        {"DHE-RSA-AES128-GCM-SHA256", "", false}, // finite-field key exchange
        {"ECDHE-RSA-AES128-GCM-SHA256:AES128-GCM-SHA256", "ffdhe2048", false}, // no curve
        {"ECDHE-RSA-AES128-GCM-SHA256", "", true},
        {"ECDHE-RSA-CHACHA20-POLY1305", "P-256", true},
        {"ECDHE-RSA-AES256-GCM-SHA384", "X25519", true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.ciphers + std::string(" ") + c.groups);
        HttpTestClient client(server.port(),
                              HttpTestClient::Tls{kTls + "ca.crt", TLS1_2_VERSION, TLS1_2_VERSION,
                                                  c.ciphers, c.groups},
                              5s);
        bool connected = false;
        try {
            client.connect();
            connected = true;
        } catch (const std::runtime_error &) {
        }
        EXPECT_EQ(connected, c.accepted);
        if (connected)
            EXPECT_EQ(client.request("GET", "/hello.txt").body(), "olá");
    }
}

TEST_F(HostHardening, RoutesThatNeverWaitAndTokenChecksNeedNoFreeHandlerThread)
{
    struct Token : RestAuthenticator
    {
        std::optional<RestResponse> check(const RestRequest &request) override
        {
            if (request.header("Authorization") == "Bearer ok")
                return std::nullopt;
            return Router::errorReply(401, "token");
        }
    };
    std::promise<void> entered, release;
    auto released = release.get_future().share();
    server.router().setAuthenticator(std::make_shared<Token>());
    server.router().addRoute("/block", [&, released](const RestRequest &, RestResponse &r) {
        entered.set_value();
        released.wait_for(30s);
        r.body = "liberado";
    });
    server.router().addRoute("/quick",
                             [](const RestRequest &, RestResponse &r) { r.body = "rapido"; },
                             {false, false, false});
    server.router().addRoute("/guarded",
                             [](const RestRequest &, RestResponse &r) { r.body = "dentro"; },
                             {true, false, true});
    // Waits only for the requests that carry "espera".
    RouteOptions sometimes;
    sometimes.blockingFor = [](const RestRequest &request) {
        return request.param("espera") != nullptr;
    };
    server.router().addRoute(
        "/talvez", [](const RestRequest &, RestResponse &r) { r.body = "ok"; }, sometimes);
    ServerLimits limits;
    limits.workerThreads = 1;
    start(limits);

    HttpTestClient blocked(server.port());
    blocked.connect();
    blocked.send("GET /block HTTP/1.1\r\nHost: a\r\n\r\n");
    ASSERT_EQ(entered.get_future().wait_for(20s), std::future_status::ready);
    // The only handler thread is busy: these are answered without it.
    EXPECT_EQ(quickly("/quick").body(), "rapido");
    EXPECT_EQ(quickly("/guarded").result_int(), 401);
    EXPECT_EQ(quickly("/hello.txt").body(), "olá");
    EXPECT_EQ(quickly("/nada").result_int(), 404);
    EXPECT_EQ(quickly("/talvez").body(), "ok");
    HttpTestClient waiting(server.port());
    waiting.connect();
    waiting.send("GET /talvez?espera=1 HTTP/1.1\r\nHost: a\r\n\r\n");
    auto waited = std::async(std::launch::async, [&] { return waiting.readResponse().body(); });
    EXPECT_EQ(waited.wait_for(300ms), std::future_status::timeout) << "answered without the pool";
    release.set_value();
    EXPECT_EQ(blocked.readResponse().body(), "liberado");
    EXPECT_EQ(waited.get(), "ok");
    HttpTestClient client(server.port());
    client.connect();
    EXPECT_EQ(client.request("GET", "/guarded", {}, "Authorization: Bearer ok\r\n").body(),
              "dentro");
}
