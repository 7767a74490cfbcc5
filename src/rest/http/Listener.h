#pragma once

#include "rest/http/ServerContext.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <memory>
#include <vector>

// The listening socket and its accept loop. Accepted connections are dealt out in turn to the
// I/O contexts, one thread each, and stay there: a request is read, answered and written on one
// thread, without waking another.
class Listener : public std::enable_shared_from_this<Listener>
{
public:
    // Binds and listens (accepting on the first context); throws std::runtime_error with a
    // one-line reason when it cannot. The contexts must outlive the listener.
    Listener(std::vector<boost::asio::io_context *> contexts,
             std::shared_ptr<ServerContext> context, const boost::asio::ip::address &address,
             int port);

    // An IPv4 or IPv6 literal ("[::1]" too); throws std::runtime_error naming the setting
    // when text is none.
    static boost::asio::ip::address listenAddress(const std::string &text);

    void run();
    void close();
    int port() const { return m_port; }

private:
    void accept();
    void onAccept(const boost::system::error_code &error, boost::asio::ip::tcp::socket socket);

    std::vector<boost::asio::io_context *> m_contexts;
    std::size_t m_next = 0; // the context of the next connection
    std::shared_ptr<ServerContext> m_context;
    boost::asio::ip::tcp::acceptor m_acceptor;
    boost::asio::steady_timer m_retry;
    int m_port = 0;
};
