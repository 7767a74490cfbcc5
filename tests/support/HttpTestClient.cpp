#include "support/HttpTestClient.h"

#include <QByteArray>

#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl/host_name_verification.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/http/read.hpp>
#include <openssl/ssl.h>
#include <stdexcept>

namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;

HttpTestClient::HttpTestClient(int port, std::optional<Tls> tls, std::chrono::seconds timeout)
    : m_port(port), m_timeout(timeout)
{
    if (!tls) {
        m_plain = std::make_unique<beast::tcp_stream>(m_io);
        return;
    }
    // The settings go on the context before m_tls is built, because OpenSSL copies them into a
    // connection when it is created; changes made later would not reach it.
    m_tlsContext = std::make_unique<net::ssl::context>(net::ssl::context::tls_client);
    SSL_CTX *native = m_tlsContext->native_handle();
    if (!tls->cipherList.empty())
        SSL_CTX_set_cipher_list(native, tls->cipherList.c_str());
    if (!tls->groups.empty())
        SSL_CTX_set1_groups_list(native, tls->groups.c_str());
    if (tls->minVersion)
        SSL_CTX_set_min_proto_version(native, tls->minVersion);
    if (tls->maxVersion)
        SSL_CTX_set_max_proto_version(native, tls->maxVersion);
    if (!tls->caFile.empty()) {
        m_tlsContext->load_verify_file(tls->caFile);
        m_tlsContext->set_verify_mode(net::ssl::verify_peer);
        m_tlsContext->set_verify_callback(net::ssl::host_name_verification("localhost"));
    }
    m_tls = std::make_unique<beast::ssl_stream<beast::tcp_stream>>(m_io, *m_tlsContext);
    // Sends the server name in the handshake (SNI). This is separate from the name check above,
    // which applies when a caFile is given.
    SSL_set_tlsext_host_name(m_tls->native_handle(), "localhost");
}

HttpTestClient::~HttpTestClient() = default;

beast::tcp_stream &HttpTestClient::lowest()
{
    // Deadlines and the socket belong to the TCP layer, which under TLS lies below the encrypted
    // stream.
    return m_plain ? *m_plain : beast::get_lowest_layer(*m_tls);
}

void HttpTestClient::runUntil(const bool &done, const char *step)
{
    // Once an io_context has run out of work it counts as stopped, and without restart() the next
    // run would return at once.
    m_io.restart();
    // One second more than the stream's own deadline, so that a timeout reaches the handler as an
    // error first: with 20 s, the stream expires at 20 and this gives up at 21.
    m_io.run_for(m_timeout + std::chrono::seconds(1));
    if (!done)
        throw std::runtime_error(std::string(step) + ": no answer before the deadline");
}

void HttpTestClient::connect()
{
    bool done = false;
    beast::error_code result;
    lowest().expires_after(m_timeout);
    const net::ip::tcp::endpoint endpoint(net::ip::make_address_v4(m_host),
                                          static_cast<unsigned short>(m_port));
    lowest().async_connect(endpoint, [&](beast::error_code error) {
        result = error;
        // A plain connection is finished here. Under TLS, done stays false until the handshake
        // ends, and the deadline set above covers both parts.
        if (error || !m_tls) {
            done = true;
            return;
        }
        m_tls->async_handshake(net::ssl::stream_base::client, [&](beast::error_code error) {
            result = error;
            done = true;
        });
    });
    runUntil(done, "connect");
    if (result)
        throw std::runtime_error("connect: " + result.message());
}

void HttpTestClient::send(const std::string &bytes)
{
    bool done = false;
    beast::error_code result;
    lowest().expires_after(m_timeout);
    auto onWritten = [&](beast::error_code error, size_t) {
        result = error;
        done = true;
    };
    if (m_plain)
        net::async_write(*m_plain, net::buffer(bytes), onWritten);
    else
        net::async_write(*m_tls, net::buffer(bytes), onWritten);
    runUntil(done, "send");
    if (result)
        throw std::runtime_error("send: " + result.message());
}

HttpTestClient::Response HttpTestClient::readResponse()
{
    bool done = false;
    beast::error_code result;
    Response response;
    lowest().expires_after(m_timeout);
    auto onRead = [&](beast::error_code error, size_t) {
        result = error;
        done = true;
    };
    // m_buffer outlives the call: bytes received beyond this response are kept for the next one.
    if (m_plain)
        http::async_read(*m_plain, m_buffer, response, onRead);
    else
        http::async_read(*m_tls, m_buffer, response, onRead);
    runUntil(done, "read");
    if (result)
        throw std::runtime_error("read: " + result.message());
    return response;
}

HttpTestClient::Response HttpTestClient::request(const std::string &method,
                                                 const std::string &target, const std::string &body,
                                                 const std::string &extraHeaders)
{
    // extraHeaders may name a Host of their own (a client that reached us by another name).
    const std::string lowered =
        QByteArray::fromStdString("\n" + extraHeaders).toLower().toStdString();
    const bool ownHost = lowered.find("\nhost:") != std::string::npos;
    std::string text = method + " " + target + " HTTP/1.1\r\n" +
                       (ownHost ? std::string() : std::string("Host: localhost\r\n")) +
                       extraHeaders;
    if (!body.empty() || method == "POST" || method == "PUT")
        text += "Content-Length: " + std::to_string(body.size()) + "\r\n";
    text += "\r\n" + body;
    send(text);
    return readResponse();
}

void HttpTestClient::shutdownSend()
{
    beast::error_code ignored;
    // Closes just the sending half, so the server sees the end of the input while its answer can
    // still be read.
    lowest().socket().shutdown(net::ip::tcp::socket::shutdown_send, ignored);
}

bool HttpTestClient::waitForClose()
{
    bool done = false;
    bool closed = false;
    std::function<void()> readMore;
    auto scratch = std::make_shared<std::array<char, 4096>>();
    lowest().expires_after(m_timeout);
    // Each handler starts the next read through this std::function, which discards the data until
    // an error arrives. It is captured by reference and must outlive the run below.
    readMore = [&] {
        auto onRead = [&](beast::error_code error, size_t) {
            if (!error)
                return readMore();
            // Any error other than the timeout counts as a close, a reset as well as an orderly
            // end.
            closed = error != beast::error::timeout;
            done = true;
        };
        if (m_plain)
            m_plain->async_read_some(net::buffer(*scratch), onRead);
        else
            m_tls->async_read_some(net::buffer(*scratch), onRead);
    };
    readMore();
    m_io.restart();
    // Run directly and not through runUntil(), so that a server which stays open gives false
    // instead of an exception.
    m_io.run_for(m_timeout + std::chrono::seconds(1));
    return done && closed;
}

HttpTestClient::Response HttpTestClient::fetch(int port, const std::string &method,
                                               const std::string &target, const std::string &body,
                                               const std::string &extraHeaders)
{
    HttpTestClient client(port);
    client.connect();
    return client.request(method, target, body, extraHeaders);
}
