// A normal client's latency while a crowd of slow connections attacks the host: nothing, a
// partial request line, a body trickled one byte at a time, an unfinished TLS handshake.
// Each normal request uses a fresh connection (the hardest case: it needs a free place).
// Run by hand: build/bench/slow_clients_bench [slow-connections] [requests]
#include "rest/api/RestServer.h"
#include "support/HttpTestClient.h"
#include "support/TestFolder.h"

#include <QElapsedTimer>
#include <algorithm>
#include <atomic>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/write.hpp>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

namespace net = boost::asio;
using tcp = net::ip::tcp;

namespace {

const std::string kTls = std::string(RZ_TEST_DATA) + "/tls/";

struct Kind
{
    const char *name;
    bool tls;
    std::string opening; // sent once on connecting
    bool trickle;        // then one byte per connection every 500 ms
};

double percentile(std::vector<double> values, double p)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[static_cast<size_t>(p * static_cast<double>(values.size() - 1))];
}

void runKind(const Kind &kind, int slow, int requests)
{
    TestFolder folder;
    folder.write("www/hello.txt", "ola");
    RestServer server;
    if (kind.tls)
        server.start(ServerHostSettings{0, true, QString::fromStdString(kTls + "server.crt"),
                                        QString::fromStdString(kTls + "server.key"),
                                        QStringLiteral("senha-de-teste-123")});
    else
        server.start(ServerHostSettings{0, false, {}, {}, {}});

    net::io_context io;
    std::vector<tcp::socket> crowd;
    const tcp::endpoint endpoint(net::ip::make_address_v4("127.0.0.1"),
                                 static_cast<unsigned short>(server.port()));
    for (int i = 0; i < slow; ++i) {
        auto &socket = crowd.emplace_back(io);
        boost::system::error_code error;
        socket.connect(endpoint, error);
        if (!error && !kind.opening.empty())
            net::write(socket, net::buffer(kind.opening), error);
    }
    std::atomic<bool> done{false};
    std::thread trickler([&] {
        while (kind.trickle && !done) {
            for (auto &socket : crowd) {
                boost::system::error_code error;
                if (socket.is_open())
                    net::write(socket, net::buffer("x", 1), error);
            }
            for (int i = 0; i < 10 && !done; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    });

    std::vector<double> latencies;
    int failed = 0;
    for (int i = 0; i < requests; ++i) {
        QElapsedTimer timer;
        timer.start();
        try {
            std::optional<HttpTestClient::Tls> tls;
            if (kind.tls)
                tls = HttpTestClient::Tls{kTls + "ca.crt", 0, 0, {}};
            HttpTestClient client(server.port(), tls, std::chrono::seconds(15));
            client.connect();
            if (client.request("GET", "/hello.txt").body() != "ola")
                ++failed;
            else
                latencies.push_back(static_cast<double>(timer.nsecsElapsed()) / 1e6);
        } catch (const std::exception &) {
            ++failed;
        }
    }
    done = true;
    trickler.join();
    std::printf("%-28s %5d slow  %4d/%d answered  p50 %7.2f ms  p99 %7.2f ms\n", kind.name, slow,
                static_cast<int>(latencies.size()), requests, percentile(latencies, 0.5),
                percentile(latencies, 0.99));
    for (auto &socket : crowd) {
        boost::system::error_code ignored;
        socket.close(ignored);
    }
    server.stop();
}

} // namespace

int main(int argc, char **argv)
{
    const int slow = argc > 1 ? std::atoi(argv[1]) : 1000;
    const int requests = argc > 2 ? std::atoi(argv[2]) : 200;
    const Kind kinds[] = {
        {"no attack", false, "", false},
        {"partial request line", false, "GET /hel", false},
        {"trickled body", false, "POST /x HTTP/1.1\r\nHost: a\r\nContent-Length: 100000\r\n\r\n",
         true},
        {"no attack (TLS)", true, "", false},
        {"unfinished TLS handshake", true, std::string("\x16\x03\x01\x02\x00\x01", 6), false},
    };
    for (const auto &kind : kinds)
        runKind(kind, std::string(kind.name).starts_with("no attack") ? 0 : slow, requests);
    return 0;
}
