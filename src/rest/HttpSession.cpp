#include "rest/HttpSession.h"

#include "rest/HttpReply.h"

#include <array>
#include <boost/asio/dispatch.hpp>
#include <boost/asio/post.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http/empty_body.hpp>
#include <boost/beast/http/error.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/rfc7230.hpp>
#include <boost/beast/http/write.hpp>
#include <boost/beast/ssl/ssl_stream.hpp>
#include <optional>

namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = net::ip::tcp;

namespace {

struct Refusal
{
    int status;
    const char *message;
};

// How a failed read is answered: a reply for a broken request, nothing when the peer is gone.
std::optional<Refusal> refusalFor(const beast::error_code &error)
{
    if (error == http::error::header_limit)
        return Refusal{431, "Cabeçalhos da requisição acima do limite aceito"};
    if (error == http::error::body_limit)
        return Refusal{413, "Corpo da requisição acima do limite aceito"};
    if (error == http::error::end_of_stream)
        return std::nullopt; // closed between requests
    if (error.category() == http::make_error_code(http::error::bad_method).category())
        return Refusal{400, "Requisição HTTP malformada"};
    return std::nullopt; // time-out, reset, aborted
}

// Framing this server does not decode is refused before the body is read.
std::optional<Refusal> checkFraming(const HttpRequest &request)
{
    const auto encoding = request[http::field::content_encoding];
    if (!encoding.empty() && !beast::iequals(encoding, "identity"))
        return Refusal{415, "Content-Encoding não suportado; envie o corpo sem compressão"};
    if (request.find(http::field::transfer_encoding) != request.end()) {
        const http::token_list codings{request[http::field::transfer_encoding]};
        for (const auto coding : codings)
            if (!beast::iequals(coding, "chunked"))
                return Refusal{400, "Transfer-Encoding não suportado"};
    }
    return std::nullopt;
}

template <class Stream> class HttpSession : public std::enable_shared_from_this<HttpSession<Stream>>
{
    static constexpr bool kTls = !std::is_same_v<Stream, beast::tcp_stream>;

public:
    HttpSession(std::shared_ptr<ServerContext> context, tcp::socket &&socket)
        : m_context(std::move(context)), m_stream(makeStream(*m_context, std::move(socket)))
    {
        ++m_context->connections;
    }

    ~HttpSession() { --m_context->connections; }

    void run()
    {
        net::dispatch(m_stream.get_executor(), [self = this->shared_from_this()] {
            if constexpr (kTls) {
                self->lowest().expires_after(self->limits().readTimeout);
                self->m_stream.async_handshake(net::ssl::stream_base::server,
                                               [self](beast::error_code error) {
                                                   if (error)
                                                       return self->closeNow();
                                                   self->readHeader();
                                               });
            } else {
                self->readHeader();
            }
        });
    }

private:
    static Stream makeStream(ServerContext &context, tcp::socket &&socket)
    {
        if constexpr (kTls)
            return Stream(std::move(socket), *context.tls);
        else
            return Stream(std::move(socket));
    }

    beast::tcp_stream &lowest() { return beast::get_lowest_layer(m_stream); }

    ClientInfo clientInfo()
    {
        ClientInfo info;
        info.secure = kTls;
        beast::error_code error;
        const auto peer = lowest().socket().remote_endpoint(error);
        if (!error) {
            auto address = peer.address();
            if (address.is_v6() && address.to_v6().is_v4_mapped())
                address = net::ip::make_address_v4(net::ip::v4_mapped, address.to_v6());
            info.address = address.to_string();
            info.loopback = address.is_loopback();
        }
        return info;
    }
    const ServerLimits &limits() const { return m_context->limits; }

    void readHeader()
    {
        m_parser.emplace();
        m_parser->header_limit(static_cast<std::uint32_t>(limits().maxHeaderBytes));
        m_parser->body_limit(limits().maxBodyBytes);
        m_version = 11;
        lowest().expires_after(limits().readTimeout);
        http::async_read_header(m_stream, m_buffer, *m_parser,
                                [self = this->shared_from_this()](beast::error_code error, size_t) {
                                    self->onHeader(error);
                                });
    }

    void onHeader(const beast::error_code &error)
    {
        if (error)
            return onReadError(error);
        const HttpRequest &request = m_parser->get();
        m_version = request.version();
        if (const auto refusal = checkFraming(request))
            return refuse(*refusal);
        if (beast::iequals(request[http::field::expect], "100-continue") && !m_parser->is_done()) {
            // The client waits for this before it sends a body we have agreed to take.
            m_continue = {http::status::continue_, m_version};
            lowest().expires_after(limits().writeTimeout);
            return http::async_write(
                m_stream, m_continue,
                [self = this->shared_from_this()](beast::error_code error, size_t) {
                    if (error)
                        return self->closeNow();
                    self->readBody();
                });
        }
        readBody();
    }

    void readBody()
    {
        if (m_parser->is_done())
            return handOver();
        // A fresh deadline for each piece: a slow client may hold its own slot, never more.
        lowest().expires_after(limits().readTimeout);
        http::async_read_some(m_stream, m_buffer, *m_parser,
                              [self = this->shared_from_this()](beast::error_code error, size_t) {
                                  if (error)
                                      return self->onReadError(error);
                                  self->readBody();
                              });
    }

    void onReadError(const beast::error_code &error)
    {
        if (const auto refusal = refusalFor(error))
            return refuse(*refusal);
        closeNow();
    }

    // The request goes to a worker; its reply comes back through deliver() on this strand.
    void handOver()
    {
        HttpRequest request = m_parser->release();
        m_parser.reset();
        const bool keepAlive = request.keep_alive();
        const unsigned version = request.version();
        auto context = m_context;
        {
            std::lock_guard lock(context->mutex);
            if (context->stopped)
                return;
            context->waiting[this] = this->shared_from_this();
        }
        std::weak_ptr<HttpSession> weak = this->shared_from_this();
        auto task = [context, weak, key = static_cast<const void *>(this),
                     request = std::move(request), client = clientInfo(), version,
                     keepAlive]() mutable {
            std::optional<http::message_generator> reply;
            try {
                reply.emplace(HttpReply::build(
                    context->router->dispatch(std::move(request), std::move(client)), version,
                    keepAlive));
            } catch (...) {
                reply.emplace(HttpReply::build(Router::uncataloguedError(), version, false));
            }
            std::lock_guard lock(context->mutex);
            if (context->stopped)
                return;
            auto self = weak.lock(); // before the map lets go of it
            context->waiting.erase(key);
            if (self)
                net::post(self->m_stream.get_executor(),
                          [self, reply = std::move(*reply)]() mutable {
                              self->deliver(std::move(reply));
                          });
        };
        if (!context->pool->post(std::move(task))) {
            std::lock_guard lock(context->mutex);
            context->waiting.erase(this);
        }
    }

    void refuse(const Refusal &refusal)
    {
        // The rest of a refused request is never read, so the connection cannot carry another.
        deliver(HttpReply::build(Router::errorReply(refusal.status, refusal.message), m_version,
                                 false));
    }

    void deliver(http::message_generator &&reply)
    {
        m_reply.emplace(std::move(reply));
        writeSome();
    }

    void writeSome()
    {
        if (m_reply->is_done())
            return onWritten();
        beast::error_code error;
        const auto buffers = m_reply->prepare(error);
        if (error)
            return closeNow();
        lowest().expires_after(limits().writeTimeout);
        m_stream.async_write_some(
            buffers, [self = this->shared_from_this()](beast::error_code error, size_t written) {
                if (error)
                    return self->closeNow();
                self->m_reply->consume(written);
                self->writeSome();
            });
    }

    void onWritten()
    {
        const bool keepAlive = m_reply->keep_alive();
        m_reply.reset();
        if (keepAlive)
            return readHeader();
        closeGracefully();
    }

    void closeGracefully()
    {
        if constexpr (kTls) {
            lowest().expires_after(std::min(limits().readTimeout, std::chrono::milliseconds(5000)));
            m_stream.async_shutdown(
                [self = this->shared_from_this()](beast::error_code) { self->closeNow(); });
        } else {
            // Half-close, then read what the client still sends, so our reply is not lost to a
            // reset caused by unread data.
            beast::error_code ignored;
            lowest().socket().shutdown(tcp::socket::shutdown_send, ignored);
            lowest().expires_after(std::min(limits().readTimeout, std::chrono::milliseconds(5000)));
            drain();
        }
    }

    void drain()
    {
        m_stream.async_read_some(net::buffer(m_drain), [self = this->shared_from_this()](
                                                           beast::error_code error, size_t) {
            if (error)
                return self->closeNow();
            self->drain();
        });
    }

    void closeNow()
    {
        beast::error_code ignored;
        lowest().socket().shutdown(tcp::socket::shutdown_both, ignored);
        lowest().close();
    }

    std::shared_ptr<ServerContext> m_context; // first: the TLS context outlives the stream
    Stream m_stream;
    beast::flat_buffer m_buffer;
    std::optional<http::request_parser<http::string_body>> m_parser;
    std::optional<http::message_generator> m_reply;
    http::response<http::empty_body> m_continue;
    unsigned m_version = 11;
    std::array<char, 4096> m_drain{};
};

} // namespace

void startHttpSession(const std::shared_ptr<ServerContext> &context, tcp::socket &&socket)
{
    if (context->tls)
        std::make_shared<HttpSession<beast::ssl_stream<beast::tcp_stream>>>(context,
                                                                            std::move(socket))
            ->run();
    else
        std::make_shared<HttpSession<beast::tcp_stream>>(context, std::move(socket))->run();
}
