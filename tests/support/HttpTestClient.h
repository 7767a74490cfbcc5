#pragma once

#include <boost/asio/io_context.hpp>
#include <boost/asio/ssl/context.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http/message.hpp>
#include <boost/beast/http/string_body.hpp>
#include <boost/beast/ssl/ssl_stream.hpp>
#include <chrono>
#include <memory>
#include <optional>
#include <string>

// A blocking HTTP(S) client for tests against a local server. Every step has a generous
// deadline and throws std::runtime_error when it passes or the peer fails, so a broken server
// fails the test instead of hanging it.
class HttpTestClient
{
public:
    using Response = boost::beast::http::response<boost::beast::http::string_body>;

    struct Tls
    {
        std::string caFile; // trusted CA; the peer is verified as "localhost"
        int minVersion = 0; // TLS1_2_VERSION, ... (0: library default)
        int maxVersion = 0;
        std::string cipherList; // e.g. "DEFAULT:@SECLEVEL=0"
        std::string groups;     // key exchange groups offered, e.g. "ffdhe2048" (empty: default)
    };

    explicit HttpTestClient(int port, std::optional<Tls> tls = std::nullopt,
                            std::chrono::seconds timeout = std::chrono::seconds(20));
    // Connects to host (an IPv4 address) instead of 127.0.0.1: a client from another address.
    void setHost(std::string host) { m_host = std::move(host); }
    ~HttpTestClient();

    // Connects (and shakes hands for TLS); throws with OpenSSL's reason when that fails.
    void connect();
    void send(const std::string &bytes);
    Response readResponse();
    // A whole request on this connection: method, target, body and extra "Name: value" lines
    // ("Host: localhost" unless they carry a Host line of their own).
    Response request(const std::string &method, const std::string &target,
                     const std::string &body = {}, const std::string &extraHeaders = {});
    void shutdownSend();
    // Reads until the server closes; false when it still has not after the deadline.
    bool waitForClose();

    // One request on a fresh connection.
    static Response fetch(int port, const std::string &method, const std::string &target,
                          const std::string &body = {}, const std::string &extraHeaders = {});

private:
    void runUntil(const bool &done, const char *step);
    boost::beast::tcp_stream &lowest();

    int m_port;
    std::string m_host = "127.0.0.1";
    std::chrono::seconds m_timeout;
    boost::asio::io_context m_io;
    std::unique_ptr<boost::asio::ssl::context> m_tlsContext;
    std::unique_ptr<boost::beast::tcp_stream> m_plain;
    std::unique_ptr<boost::beast::ssl_stream<boost::beast::tcp_stream>> m_tls;
    boost::beast::flat_buffer m_buffer;
};
