/*
 * Delivers an event as a signed HTTP POST and turns the answer, or its absence, into an outcome.
 * post builds the request and hands it to Connection, whose exchange runs the coroutine talk on a
 * private io_context in the calling thread until it ends or is cut off. talk connects when there
 * is no usable stream, writes the request and reads the answer. The stream survives between posts
 * unless m_reset marks it as spent, so the next post can skip the lookup and the handshake.
 */
#include "webhook/WebhookSender.h"

#include "webhook/WebhookSignature.h"

#include <QUrl>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>
#include <chrono>
#include <optional>

namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace ssl = net::ssl;
using tcp = net::ip::tcp;
using Clock = std::chrono::steady_clock;

namespace {

// Where a target's URL points.
struct Endpoint
{
    bool tls = false;
    std::string host; // for the lookup, SNI and the certificate check (IPv6 without brackets)
    std::string port;
    std::string hostHeader;
    std::string target; // path and query
    std::string error;  // why the URL cannot be used
};

// Splits the URL once, so that each request can use ready-made parts. A URL that does not qualify
// comes back with error set and the other fields at their defaults, so error must be looked at
// first. For https without a port, port is "443" and hostHeader has no port; with port 8443
// written out, hostHeader ends in ":8443".
Endpoint endpointOf(const std::string &url)
{
    Endpoint e;
    const QUrl parsed(QString::fromStdString(url), QUrl::StrictMode);
    const QString scheme = parsed.scheme().toLower();
    if (!parsed.isValid() || parsed.host().isEmpty() || (scheme != "http" && scheme != "https")) {
        e.error = "unusable URL (only http and https with a host are spoken)";
        return e;
    }
    e.tls = scheme == "https";
    e.host = parsed.host(QUrl::FullyEncoded).toStdString();
    if (e.host.size() > 1 && e.host.front() == '[')
        e.host = e.host.substr(1, e.host.size() - 2);
    const int port = parsed.port(e.tls ? 443 : 80);
    e.port = std::to_string(port);
    e.hostHeader = parsed.host(QUrl::FullyEncoded).toStdString();
    if (parsed.port() != -1)
        e.hostHeader += ":" + e.port;
    e.target = parsed.path(QUrl::FullyEncoded).toStdString();
    // The request line needs a path, so a URL without one asks for the root.
    if (e.target.empty())
        e.target = "/";
    if (parsed.hasQuery())
        e.target += "?" + parsed.query(QUrl::FullyEncoded).toStdString();
    return e;
}

bool isAddress(const std::string &host)
{
    // With an error code, make_address reports a host name as a failure instead of throwing.
    boost::system::error_code error;
    net::ip::make_address(host, error);
    return !error;
}

} // namespace

// One connection to the target, opened when needed and kept while the receiver keeps it.
class WebhookSender::Connection
{
public:
    using Request = http::request<http::string_body>;

    explicit Connection(Endpoint endpoint) : m_endpoint(std::move(endpoint))
    {
        // The context must be set up before connect creates a stream from it, because a stream
        // takes its settings from the context at creation.
        m_tls.set_verify_mode(ssl::verify_peer);
        m_tls.set_default_verify_paths(); // SSL_CERT_FILE / SSL_CERT_DIR where set
        SSL_CTX_set_min_proto_version(m_tls.native_handle(), TLS1_2_VERSION);
    }

    const Endpoint &endpoint() const { return m_endpoint; }
    // True when the next exchange would reuse a stream instead of connecting; post relies on this
    // to decide about a second attempt.
    bool open() const { return m_stream.has_value() && !m_reset; }

    // Sends request and reads the answer's head (and at most kMaxAnswerBytes of its body).
    // status stays 0 when no answer came; error says why the exchange ended early.
    void exchange(const Request &request, Clock::time_point deadline,
                  const std::atomic<bool> &stopping, long &status, std::string &error)
    {
        m_status = 0;
        bool done = false;
        std::exception_ptr failure;
        // The handler and the coroutine refer to locals and to request, so exchange must not
        // return before done is set.
        net::co_spawn(m_io, talk(request), [&](std::exception_ptr e) {
            failure = e;
            done = true;
        });
        const char *cut = nullptr;
        // Runs the coroutine in slices of up to 50 ms and looks at the stop flag and the deadline
        // between them. The first reason found is kept. After a cut the loop still goes on until
        // the coroutine has ended, closing again on each pass, because the coroutine may meanwhile
        // have moved from the lookup to a new socket.
        while (!done) {
            if (!cut && stopping)
                cut = "stopping";
            else if (!cut && Clock::now() >= deadline)
                cut = "timed out";
            if (cut)
                close();
            m_io.run_for(std::chrono::milliseconds(cut ? 10 : 50));
        }
        // Running out of work leaves the io_context stopped; without restart, run_for would return
        // at once in the next exchange and its coroutine would never run.
        m_io.restart();
        status = m_status;
        // The cut is tested before failure because closing the socket makes the coroutine fail
        // too, and that error would hide the real cause.
        if (cut) {
            close();
            error = cut;
        } else if (failure) {
            close();
            try {
                std::rethrow_exception(failure);
            } catch (const std::exception &e) {
                error = e.what();
            }
        }
    }

    // Ends pending work by cancelling the lookup and closing the socket. The stream object itself
    // stays, since the coroutine may still be using it; m_reset tells the next talk to destroy it.
    void close()
    {
        m_resolver.cancel();
        if (m_stream) {
            boost::system::error_code ignored;
            beast::get_lowest_layer(*m_stream).socket().close(ignored);
        }
        m_reset = true;
    }

private:
    using Stream = beast::ssl_stream<beast::tcp_stream>;

    net::awaitable<void> talk(const Request &request)
    {
        if (m_reset) {
            m_stream.reset(); // a closed or failed connection is not used again
            m_buffer.clear();
            m_reset = false;
        }
        if (!m_stream)
            co_await connect();
        // The stream type includes TLS even for http; in that case reads and writes go to its
        // lowest layer and the TLS part stays idle.
        if (m_endpoint.tls)
            co_await http::async_write(*m_stream, request, net::use_awaitable);
        else
            co_await http::async_write(beast::get_lowest_layer(*m_stream), request,
                                       net::use_awaitable);
        http::response_parser<http::string_body> parser;
        parser.body_limit(kMaxAnswerBytes);
        // Read errors are taken as a value, not thrown, so that a status which did arrive can be
        // recorded first.
        boost::system::error_code error;
        if (m_endpoint.tls)
            co_await http::async_read(*m_stream, m_buffer, parser,
                                      net::redirect_error(net::use_awaitable, error));
        else
            co_await http::async_read(beast::get_lowest_layer(*m_stream), m_buffer, parser,
                                      net::redirect_error(net::use_awaitable, error));
        if (parser.is_header_done())
            m_status = parser.get().result_int();
        // A cut-short answer still counts by its status: the receiver did answer.
        if (error && !(error == http::error::body_limit && m_status != 0))
            throw boost::system::system_error(error);
        // The stream is kept only after a complete answer that allows keep-alive. Otherwise
        // leftover bytes could be taken for the start of the next answer.
        if (error || !parser.keep_alive())
            m_reset = true;
    }

    net::awaitable<void> connect()
    {
        const auto found =
            co_await m_resolver.async_resolve(m_endpoint.host, m_endpoint.port, net::use_awaitable);
        // Each connection gets a new stream, because TLS state cannot carry over to another
        // handshake.
        m_stream.emplace(m_io, m_tls);
        co_await beast::get_lowest_layer(*m_stream).async_connect(found, net::use_awaitable);
        beast::get_lowest_layer(*m_stream).socket().set_option(tcp::no_delay(true));
        if (!m_endpoint.tls)
            co_return;
        // SNI carries names only; the certificate must name the host (or its address).
        if (!isAddress(m_endpoint.host) &&
            !SSL_set_tlsext_host_name(m_stream->native_handle(), m_endpoint.host.c_str()))
            throw std::runtime_error("TLS: could not set the server name");
        // Must be set before the handshake, which is where the callback can reject the
        // certificate.
        m_stream->set_verify_callback(ssl::host_name_verification(m_endpoint.host));
        co_await m_stream->async_handshake(ssl::stream_base::client, net::use_awaitable);
    }

    const Endpoint m_endpoint;
    // Declared before the resolver and the stream, which use it and so must be destroyed first.
    net::io_context m_io{1};
    ssl::context m_tls{ssl::context::tls_client};
    tcp::resolver m_resolver{m_io};
    std::optional<Stream> m_stream;
    beast::flat_buffer m_buffer;
    // Set when the present stream must be dropped before another request.
    bool m_reset = false;
    // Written by talk once the answer's head is complete; 0 until then, even if the exchange
    // fails.
    long m_status = 0;
};

// Sorts by status alone: 204 is Delivered, 503 is Retry, and 301 and 404 are Refused.
WebhookSender::Outcome WebhookSender::classify(long status)
{
    if (status >= 200 && status < 300)
        return Outcome::Delivered;
    if (status == 408 || status == 429 || (status >= 500 && status < 600))
        return Outcome::Retry;
    return Outcome::Refused;
}

// Both arguments are kept as references, so the target and the stop flag must outlive the sender.
WebhookSender::WebhookSender(const WebhookTarget &target, const std::atomic<bool> &stopping)
    : m_target(target), m_stopping(stopping),
      m_connection(std::make_unique<Connection>(endpointOf(target.url)))
{
}

WebhookSender::~WebhookSender() = default;

WebhookSender::Result WebhookSender::post(const WebhookEvent &event)
{
    Result result;
    const Endpoint &endpoint = m_connection->endpoint();
    if (!endpoint.error.empty()) {
        result.error = endpoint.error;
        return result;
    }
    const std::string body = event.body();
    // Whole seconds: 1700000000123 ms becomes "1700000000". The same string goes into the header
    // and the signature, as does the same body, so the receiver can compute the signature from
    // what it gets.
    const std::string timestamp = std::to_string(webhookNowMs() / 1000);
    Connection::Request request(http::verb::post, endpoint.target, 11);
    request.set(http::field::host, endpoint.hostHeader);
    request.set(http::field::user_agent, "revivari-zirizavu-webhook/" RZ_VERSION);
    request.set(http::field::content_type, "application/json; charset=utf-8");
    request.set("X-Webhook-Id", event.id);
    request.set("X-Webhook-Timestamp", timestamp);
    request.set("X-Webhook-Signature", WebhookSignature::sign(m_target.segredo, timestamp, body));
    request.keep_alive(true);
    request.body() = body;
    // Sets Content-Length from the body, so it must follow the assignment of the body.
    request.prepare_payload();

    // Taken once, before the loop, so two attempts share one time limit.
    const auto deadline = Clock::now() + std::chrono::milliseconds(m_target.tempoLimiteMs);
    // A kept connection the receiver closed meanwhile fails before any answer: once more on a
    // new one (receivers tell repeats apart by X-Webhook-Id).
    for (int attempt = 0; attempt < 2; ++attempt) {
        const bool reused = m_connection->open();
        result.error.clear();
        m_connection->exchange(request, deadline, m_stopping, result.status, result.error);
        // A second attempt needs an error, no status, a reused stream, no stop and time left. A
        // failure on a new connection therefore ends the loop at once.
        if (result.error.empty() || result.status != 0 || !reused || m_stopping ||
            Clock::now() >= deadline)
            break;
    }
    // Applies only without a status: an answer that arrived before the stop is still classified
    // below.
    if (m_stopping && result.status == 0) {
        result.outcome = Outcome::Stopped;
        result.error = "stopping";
        return result;
    }
    if (result.status == 0) {
        result.outcome = Outcome::Retry;
        return result;
    }
    // Once there is a status it alone decides, so an error from a cut-short body is dropped.
    result.error.clear();
    result.outcome = classify(result.status);
    if (result.outcome != Outcome::Delivered)
        result.error =
            "HTTP " + std::to_string(result.status) +
            (result.status >= 300 && result.status < 400 ? " (redirect not followed)" : "");
    return result;
}
