#include "rest/http/Listener.h"

#include "rest/http/HttpSession.h"

#include <boost/asio/ip/v6_only.hpp>
#include <boost/asio/strand.hpp>
#include <stdexcept>

namespace net = boost::asio;
using tcp = net::ip::tcp;

Listener::Listener(std::vector<net::io_context *> contexts, std::shared_ptr<ServerContext> context,
                   const net::ip::address &address, int port)
    : m_contexts(std::move(contexts)), m_context(std::move(context)),
      m_acceptor(net::make_strand(*m_contexts.at(0))), m_retry(m_acceptor.get_executor())
{
    const std::string where = "porta " + std::to_string(port);
    boost::system::error_code error;
    const tcp::endpoint endpoint(address, static_cast<unsigned short>(port));
    m_acceptor.open(endpoint.protocol(), error);
    if (!error)
        m_acceptor.set_option(net::socket_base::reuse_address(true), error);
    // "::" takes IPv4 clients too (as ::ffff:a.b.c.d), whatever the system's default.
    if (!error && address.is_v6() && address.is_unspecified())
        m_acceptor.set_option(net::ip::v6_only(false), error);
    if (!error)
        m_acceptor.bind(endpoint, error);
    if (error == net::error::address_in_use)
        throw std::runtime_error(where + " já está em uso");
    if (error == net::error::access_denied)
        throw std::runtime_error("sem permissão para usar a " + where);
    if (error == boost::system::errc::address_not_available)
        throw std::runtime_error("o endereço " + address.to_string() +
                                 " ([Configuracao Server] Endereco) não é deste computador");
    if (!error)
        m_acceptor.listen(net::socket_base::max_listen_connections, error);
    if (error)
        throw std::runtime_error("não foi possível escutar na " + where + ": " + error.message());
    m_port = m_acceptor.local_endpoint().port();
}

net::ip::address Listener::listenAddress(const std::string &text)
{
    std::string literal = text;
    if (literal.size() > 2 && literal.front() == '[' && literal.back() == ']')
        literal = literal.substr(1, literal.size() - 2);
    boost::system::error_code error;
    const net::ip::address address = net::ip::make_address(literal, error);
    if (error)
        throw std::runtime_error(
            "endereço de escuta inválido em [Configuracao Server] Endereco: \"" + text +
            "\" (use um endereço IPv4 ou IPv6, por exemplo 0.0.0.0)");
    return address;
}

void Listener::run()
{
    net::dispatch(m_acceptor.get_executor(), [self = shared_from_this()] { self->accept(); });
}

void Listener::close()
{
    boost::system::error_code ignored;
    m_acceptor.close(ignored);
    m_retry.cancel();
}

void Listener::accept()
{
    // Each connection lives on one io_context, which one thread runs: its handlers never run
    // at the same time, also when a handler thread hands a reply back (posted), so it needs
    // no strand of its own and its operations skip the strand's lock and queue.
    net::io_context &io = *m_contexts[m_next];
    m_next = (m_next + 1) % m_contexts.size();
    m_acceptor.async_accept(
        io.get_executor(),
        [self = shared_from_this()](const boost::system::error_code &error, tcp::socket socket) {
            self->onAccept(error, std::move(socket));
        });
}

void Listener::onAccept(const boost::system::error_code &error, tcp::socket socket)
{
    if (error == net::error::operation_aborted || !m_acceptor.is_open())
        return;
    if (error) {
        // Out of descriptors and the like: try again shortly instead of spinning.
        m_retry.expires_after(std::chrono::milliseconds(100));
        m_retry.async_wait([self = shared_from_this()](const boost::system::error_code &error) {
            if (!error)
                self->accept();
        });
        return;
    }
    if (!m_context->connections.admit()) {
        boost::system::error_code ignored;
        socket.close(ignored); // full of requests under way: the client may try again later
    } else {
        try {
            // Replies go out whole in one write: nothing is gained by holding small segments.
            boost::system::error_code ignored;
            socket.set_option(tcp::no_delay(true), ignored);
            startHttpSession(m_context, std::move(socket));
        } catch (const std::exception &) {
            // The connection could not be set up (TLS state, memory); only it is lost.
        }
    }
    accept();
}
