// The server's listen address ("Configuracao Server" / "Endereco"): where it listens, how its
// clients look, and a clear start error for a value that is no address of this machine.
#include "rest/api/RestServer.h"
#include "support/HttpTestClient.h"
#include "support/TestFolder.h"

#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/write.hpp>
#include <gtest/gtest.h>

namespace {

namespace net = boost::asio;

// One raw request to address:port; the reply text, or empty when nothing answers.
std::string askAt(const std::string &address, int port)
{
    net::io_context io;
    net::ip::tcp::socket socket(io);
    boost::system::error_code error;
    socket.connect({net::ip::make_address(address), static_cast<unsigned short>(port)}, error);
    if (error)
        return {};
    // "Connection: close" makes the server end the connection after its reply, and that end is
    // what stops the read loop below.
    const std::string request = "GET /who HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n";
    net::write(socket, net::buffer(request), error);
    std::string reply;
    char chunk[1024];
    for (;;) {
        // At the end of the stream read_some() reports an error and returns 0, so the append
        // before the check adds nothing and no bytes are lost.
        const size_t n = socket.read_some(net::buffer(chunk), error);
        reply.append(chunk, n);
        if (error)
            break;
    }
    return reply;
}

// Tells whether this machine can really use ::1. Opening an IPv6 socket can succeed where the
// loopback address is not configured, so the probe also binds to it, on port 0 to avoid a clash.
// The socket is released on return.
bool ipv6Loopback()
{
    net::io_context io;
    net::ip::tcp::acceptor probe(io);
    boost::system::error_code error;
    probe.open(net::ip::tcp::v6(), error);
    if (!error)
        probe.bind({net::ip::make_address("::1"), 0}, error);
    return !error;
}

class ListenAddressTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        server.router().addRoute("/who", [](const RestRequest &request, RestResponse &r) {
            // The body is the last thing in the raw reply, so the tests can compare its end
            // without parsing the headers.
            r.body = request.client().address + (request.client().loopback ? " local" : " remote");
        });
    }
    void TearDown() override { server.stop(); }

    void startAt(const char *address)
    {
        ServerHostSettings settings;
        // Port 0 lets the system pick a free port; the real one is known from server.port() only
        // after the start.
        settings.port = 0;
        settings.address = QString::fromLatin1(address);
        server.start(settings);
        ASSERT_TRUE(server.isActive()) << address;
    }

    TestFolder folder;
    RestServer server;
};

TEST_F(ListenAddressTest, ListensWhereItIsToldAndSeesLoopbackClientsAsLocal)
{
    const bool v6 = ipv6Loopback();
    struct Case
    {
        const char *listen;
        // Cases that listen on IPv6 are skipped, not failed, on a machine without it.
        bool needsV6;
        // Client address, and the end of how the server saw it.
        std::vector<std::pair<const char *, const char *>> reached;
        std::vector<const char *> notReached;
    };
    const Case cases[] = {
        {"0.0.0.0", false, {{"127.0.0.1", "127.0.0.1 local"}, {"127.0.0.2", " local"}}, {"::1"}},
        {"127.0.0.1", false, {{"127.0.0.1", "127.0.0.1 local"}}, {"127.0.0.2", "::1"}},
        {"::1", true, {{"::1", "::1 local"}}, {"127.0.0.1"}},
        {"[::1]", true, {{"::1", "::1 local"}}, {"127.0.0.1"}},
        // Every address, both families: an IPv4 client keeps its IPv4 address.
        {"::", true, {{"127.0.0.1", "127.0.0.1 local"}, {"::1", "::1 local"}}, {}},
    };
    for (const Case &c : cases) {
        if (c.needsV6 && !v6)
            continue;
        startAt(c.listen);
        for (const auto &[client, seen] : c.reached) {
            const std::string reply = askAt(client, server.port());
            EXPECT_TRUE(reply.ends_with(std::string(seen)))
                << c.listen << " from " << client << ": " << reply;
        }
        // askAt() gives an empty text when the connection fails, so equality with "" means nobody
        // listens at that address.
        for (const char *client : c.notReached)
            EXPECT_EQ(askAt(client, server.port()), "") << c.listen << " from " << client;
        // The same server object is started again for the next case, so it has to be stopped
        // first.
        server.stop();
    }
}

TEST_F(ListenAddressTest, AnAddressThatIsNoneOfOursIsAClearStartError)
{
    struct Case
    {
        const char *address;
        // Part of the expected message. Text that is no plain IP address, such as a host name, an
        // address with a port or nothing at all, is answered with the name of the setting; a
        // well-formed address that the machine lacks gets a message of its own.
        const char *inMessage;
    };
    const Case cases[] = {
        {"localhost", "Endereco"},
        {"999.1.1.1", "Endereco"},
        {"0.0.0.0:2023", "Endereco"},
        {"", "Endereco"},
        {"192.0.2.1", "não é deste computador"}, // a documentation address, never ours
    };
    for (const Case &c : cases) {
        ServerHostSettings settings;
        // With a free port chosen by the system, a busy port cannot be the cause of the failure.
        settings.port = 0;
        settings.address = QString::fromLatin1(c.address);
        try {
            server.start(settings);
            // Records the failure without throwing or returning, so the remaining cases still run.
            ADD_FAILURE() << c.address << " started";
        } catch (const std::runtime_error &error) {
            EXPECT_NE(std::string(error.what()).find(c.inMessage), std::string::npos)
                << c.address << ": " << error.what();
        }
        EXPECT_FALSE(server.isActive()) << c.address;
    }
    startAt("127.0.0.1"); // and the host starts again with a good one
}

} // namespace
