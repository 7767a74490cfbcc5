#include "rest/http/HttpSession.h"

#include "rest/http/ErrorReply.h"
#include "rest/http/HttpReply.h"
#include "rest/http/RequestBody.h"
#include "rest/metrics/RequestMetrics.h"

#include <algorithm>
#include <array>
#include <boost/asio/dispatch.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http/empty_body.hpp>
#include <boost/beast/http/error.hpp>
#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/rfc7230.hpp>
#include <boost/beast/http/write.hpp>
#include <boost/beast/ssl/ssl_stream.hpp>
#include <boost/system/errc.hpp>
#include <functional>
#include <optional>

namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = net::ip::tcp;
using Clock = std::chrono::steady_clock;

namespace {

constexpr std::size_t kReadSize = 64 * 1024;
// Replies (or pieces of one) up to this size are copied into one buffer before they are sent.
constexpr std::size_t kCoalesceBytes = 16 * 1024;

struct Refusal
{
    int status;
    const char *message;
};

const Refusal kMalformed{400, "Requisição HTTP malformada"};
const Refusal kHeadersTooLarge{431, "Cabeçalhos da requisição acima do limite aceito"};
const Refusal kBodyTooLarge{413, "Corpo da requisição acima do limite aceito"};

// How a parse error is answered.
Refusal refusalFor(const beast::error_code &error)
{
    if (error == http::error::header_limit)
        return kHeadersTooLarge;
    if (error == http::error::body_limit)
        return kBodyTooLarge;
    if (error == boost::system::errc::no_space_on_device)
        return Refusal{500, "Erro não catalogado"}; // the spool file could not be written
    return kMalformed;
}

// Framing this server does not decode, and a Host header that is missing or repeated, are
// refused before the body is read.
std::optional<Refusal> checkHeader(const http::request_header<> &request)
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
    const auto hosts = request.count(http::field::host);
    if (hosts > 1 || (hosts == 0 && request.version() >= 11))
        return Refusal{400, "Cabeçalho Host ausente ou repetido"};
    return std::nullopt;
}

// A header line continued on the next (obs-fold): the parser would join it, other servers on
// the way may not, so the request is refused instead.
bool hasFoldedLine(std::string_view head)
{
    return head.find("\n ") != std::string_view::npos ||
           head.find("\n\t") != std::string_view::npos;
}

template <class Stream>
class HttpSession : public ConnectionTable::Member,
                    public std::enable_shared_from_this<HttpSession<Stream>>
{
    static constexpr bool kTls = !std::is_same_v<Stream, beast::tcp_stream>;
    using Parser = http::request_parser<RequestBody>;

public:
    HttpSession(std::shared_ptr<ServerContext> context, tcp::socket &&socket)
        : m_context(std::move(context)), m_stream(makeStream(*m_context, std::move(socket)))
    {
        m_context->connections.joined();
        m_client = clientInfo();
        m_onChunk = [this](std::uint64_t, std::string_view extensions, beast::error_code &error) {
            m_extensionBytes += extensions.size();
            if (m_headerBytes + m_extensionBytes > limits().maxHeaderBytes)
                error = http::error::header_limit;
        };
    }

    ~HttpSession() override { m_context->connections.left(*this); }

    void run()
    {
        // Evictable before its first handler runs: under load the listener may admit many
        // connections before their threads get to them, and a newcomer must still find room.
        setEvictable(true);
        net::dispatch(m_stream.get_executor(), [self = this->shared_from_this()] {
            if constexpr (kTls) {
                self->lowest().expires_after(self->limits().headerTimeout);
                self->m_stream.async_handshake(net::ssl::stream_base::server,
                                               [self](beast::error_code error) {
                                                   if (error)
                                                       return self->closeNow();
                                                   self->startRequest(true);
                                               });
            } else {
                self->startRequest(true);
            }
        });
    }

    void evict() override
    {
        net::post(m_stream.get_executor(), [self = this->shared_from_this()] { self->closeNow(); });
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
    const ServerLimits &limits() const { return m_context->limits; }

    void setEvictable(bool evictable)
    {
        m_context->connections.setEvictable(this->shared_from_this(), evictable);
    }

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

    // A request begins: on a fresh connection (or with bytes already here) its headers must
    // be complete within headerTimeout; a kept-alive connection first waits for a byte.
    void startRequest(bool fresh)
    {
        m_parser.emplace();
        m_parser->header_limit(static_cast<std::uint32_t>(limits().maxHeaderBytes));
        m_parser->body_limit(limits().maxBodyBytes);
        m_parser->on_chunk_header(m_onChunk);
        m_parser->get().body().store = m_context->bodies;
        m_headerDone = false;
        m_headerBytes = m_extensionBytes = 0;
        m_version = 11;
        setEvictable(true);
        if (!fresh && m_buffer.size() == 0)
            return waitForRequest();
        lowest().expires_after(limits().headerTimeout);
        parse();
    }

    void waitForRequest()
    {
        lowest().expires_after(limits().readTimeout);
        m_stream.async_read_some(
            m_buffer.prepare(kReadSize),
            [self = this->shared_from_this()](beast::error_code error, std::size_t size) {
                self->m_buffer.commit(size);
                if (error)
                    return self->closeNow();
                self->lowest().expires_after(self->limits().headerTimeout);
                self->parse();
            });
    }

    void readSome()
    {
        // What stays unparsed is one element that is not complete yet: headers, a chunk
        // header line or the trailers. None may grow past the header limit.
        if (m_buffer.size() > limits().maxHeaderBytes)
            return refuse(kHeadersTooLarge);
        if (m_headerDone)
            setBodyDeadline();
        m_stream.async_read_some(
            m_buffer.prepare(kReadSize),
            [self = this->shared_from_this()](beast::error_code error, std::size_t size) {
                self->m_buffer.commit(size);
                if (error && self->cutShort(error))
                    return self->refuse(kMalformed); // the client may still read our reply
                if (error)
                    return self->closeNow(); // time-out, reset
                self->parse();
            });
    }

    // The client ended its side in the middle of a request.
    bool cutShort(const beast::error_code &error) const
    {
        return (error == net::error::eof || error == net::ssl::error::stream_truncated) &&
               (m_headerDone || m_buffer.size() > 0);
    }

    void parse()
    {
        while (!m_parser->is_done()) {
            beast::error_code error;
            std::size_t used = 0;
            try {
                used = m_parser->put(m_buffer.data(), error);
            } catch (...) {
                return refuse(kMalformed); // e.g. a field the header container will not take
            }
            if (!m_headerDone && m_parser->is_header_done()) {
                const std::string_view head(static_cast<const char *>(m_buffer.data().data()),
                                            used);
                const bool folded = hasFoldedLine(head);
                m_buffer.consume(used);
                m_headerDone = true;
                m_headerBytes = used;
                return folded ? refuse(Refusal{400, "Cabeçalho dobrado (obs-fold) não aceito"})
                              : onHeader();
            }
            m_buffer.consume(used);
            if (m_headerDone)
                countBody(used);
            if (error == http::error::need_more || (!error && used == 0))
                return readSome();
            if (error)
                return refuse(refusalFor(error));
        }
        handOver();
    }

    void onHeader()
    {
        const auto &request = m_parser->get();
        m_version = request.version();
        if (const auto refusal = checkHeader(request.base()))
            return refuse(*refusal);
        setEvictable(false);
        m_parser->eager(true);
        m_windowBytes = 0;
        m_windowEnd = Clock::now() + limits().bodyGrace + limits().bodyRateWindow;
        if (beast::iequals(request[http::field::expect], "100-continue") && !m_parser->is_done()) {
            // The client waits for this before it sends a body we have agreed to take.
            m_continue = {http::status::continue_, m_version};
            lowest().expires_after(limits().writeTimeout);
            return http::async_write(
                m_stream, m_continue,
                [self = this->shared_from_this()](beast::error_code error, std::size_t) {
                    if (error)
                        return self->closeNow();
                    self->parse();
                });
        }
        parse();
    }

    // The body must keep its minimum rate: each window (after the grace period) has to bring
    // its share, or what is left of the body when that is less.
    void countBody(std::size_t bytes)
    {
        const std::uint64_t rate = limits().bodyMinBytesPerSecond;
        if (rate == 0)
            return;
        m_windowBytes += bytes;
        std::uint64_t due =
            rate * static_cast<std::uint64_t>(limits().bodyRateWindow.count()) / 1000;
        if (const auto remaining = m_parser->content_length_remaining())
            due = std::min<std::uint64_t>(due, m_windowBytes + *remaining);
        if (m_windowBytes >= due) {
            m_windowBytes = 0;
            m_windowEnd = Clock::now() + limits().bodyRateWindow;
        }
    }

    void setBodyDeadline()
    {
        auto deadline = Clock::now() + limits().readTimeout;
        if (limits().bodyMinBytesPerSecond > 0)
            deadline = std::min(deadline, m_windowEnd);
        lowest().expires_at(deadline);
    }

    // Handlers that never wait (static files, refusals, the token check, routes that say so)
    // are answered right here; the others go to the handler pool and their reply comes back
    // through deliver() on this connection's thread.
    void handOver()
    {
        auto request = m_parser->release();
        m_parser.reset();
        const bool keepAlive = request.keep_alive();
        const unsigned version = request.version();
        lowest().expires_never();
        auto prepared = m_context->handler->prepare(std::move(request), m_client);
        if (prepared.reply)
            return deliver(std::move(*prepared.reply), version, keepAlive);

        auto context = m_context;
        {
            std::lock_guard lock(context->mutex);
            if (context->stopped)
                return;
            context->waiting[this] = this->shared_from_this();
        }
        std::weak_ptr<HttpSession> weak = this->shared_from_this();
        auto task = [context, weak, key = static_cast<const void *>(this),
                     work = std::move(prepared.deferred), version, keepAlive]() mutable {
            auto reply = build(work(), version, keepAlive);
            work = nullptr; // the request (and any spool file) ends with its handler
            std::lock_guard lock(context->mutex);
            if (context->stopped)
                return;
            auto self = weak.lock(); // before the map lets go of it
            context->waiting.erase(key);
            if (self)
                net::post(self->m_stream.get_executor(),
                          [self, reply = std::move(reply)]() mutable {
                              self->deliver(std::move(reply));
                          });
        };
        if (!context->pool->post(std::move(task))) {
            std::lock_guard lock(context->mutex);
            context->waiting.erase(this);
        }
    }

    static http::message_generator build(RestResponse &&response, unsigned version, bool keepAlive)
    {
        try {
            return HttpReply::build(std::move(response), version, keepAlive);
        } catch (...) {
            return HttpReply::build(UncataloguedErrorReply(), version, false);
        }
    }

    void refuse(const Refusal &refusal)
    {
        // The rest of a refused request is never read, so the connection cannot carry another.
        m_parser.reset();
        RequestMetrics &metrics = m_context->handler->requestMetrics();
        if (metrics.enabled())
            metrics.rejected().record(refusal.status, {});
        deliver(ErrorReply(refusal.status, refusal.message), m_version, false);
    }

    // A small reply is written as kept bytes; others are streamed by a generator (in one buffer
    // too when they are under kCoalesceBytes, see writeSome).
    void deliver(RestResponse &&response, unsigned version, bool keepAlive)
    {
        if (!HttpReply::serializeSmall(response, version, keepAlive, m_out))
            return deliver(build(std::move(response), version, keepAlive));
        lowest().expires_after(limits().writeTimeout);
        net::async_write(
            m_stream, net::buffer(m_out),
            [self = this->shared_from_this(), keepAlive](beast::error_code error, std::size_t) {
                if (error)
                    return self->closeNow();
                self->afterReply(keepAlive);
            });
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
        const std::size_t size = net::buffer_size(buffers);
        if (size <= kCoalesceBytes)
            return writeCoalesced(buffers, size);
        m_stream.async_write_some(buffers, [self = this->shared_from_this()](
                                               beast::error_code error, std::size_t written) {
            if (error)
                return self->closeNow();
            self->m_reply->consume(written);
            self->writeSome();
        });
    }

    // A small reply goes out as one buffer: the status line, every header field and the body
    // are separate pieces otherwise, which cost the kernel (or TLS, a record each) per piece.
    template <class Buffers> void writeCoalesced(const Buffers &buffers, std::size_t size)
    {
        m_out.resize(size);
        net::buffer_copy(net::buffer(m_out), buffers);
        m_reply->consume(size);
        net::async_write(m_stream, net::buffer(m_out),
                         [self = this->shared_from_this()](beast::error_code error, std::size_t) {
                             if (error)
                                 return self->closeNow();
                             self->writeSome();
                         });
    }

    void onWritten()
    {
        const bool keepAlive = m_reply->keep_alive();
        m_reply.reset();
        afterReply(keepAlive);
    }

    // A reply is out: the next request on a kept-alive connection, or the end.
    void afterReply(bool keepAlive)
    {
        if (keepAlive)
            return startRequest(false);
        closeGracefully();
    }

    void closeGracefully()
    {
        setEvictable(true);
        m_buffer.clear();
        m_buffer.shrink_to_fit();
        lowest().expires_after(limits().drainTimeout);
        if constexpr (kTls) {
            m_stream.async_shutdown(
                [self = this->shared_from_this()](beast::error_code) { self->closeNow(); });
        } else {
            // Half-close, then read a little of what the client still sends, so our reply is
            // not lost to a reset caused by unread data. Never the rest of a huge body.
            beast::error_code ignored;
            lowest().socket().shutdown(tcp::socket::shutdown_send, ignored);
            drain();
        }
    }

    void drain()
    {
        m_stream.async_read_some(
            net::buffer(m_drain),
            [self = this->shared_from_this()](beast::error_code error, std::size_t size) {
                self->m_drained += size;
                if (error || self->m_drained >= self->limits().drainBytes)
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
    ClientInfo m_client;
    beast::flat_buffer m_buffer;
    std::optional<Parser> m_parser;
    std::function<void(std::uint64_t, std::string_view, beast::error_code &)> m_onChunk;
    bool m_headerDone = false;
    std::size_t m_headerBytes = 0;
    std::size_t m_extensionBytes = 0;
    std::uint64_t m_windowBytes = 0;
    Clock::time_point m_windowEnd;
    std::optional<http::message_generator> m_reply;
    std::string m_out; // a small reply or a piece of one, as it goes out
    http::response<http::empty_body> m_continue;
    unsigned m_version = 11;
    std::array<char, 4096> m_drain{};
    std::size_t m_drained = 0;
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
