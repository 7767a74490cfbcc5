#pragma once

#include "rest/ServerContext.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <memory>

// The listening socket and its accept loop.
class Listener : public std::enable_shared_from_this<Listener>
{
public:
    // Binds and listens; throws std::runtime_error with a one-line reason when it cannot.
    Listener(boost::asio::io_context &io, std::shared_ptr<ServerContext> context, int port);

    void run();
    void close();
    int port() const { return m_port; }

private:
    void accept();
    void onAccept(const boost::system::error_code &error, boost::asio::ip::tcp::socket socket);

    boost::asio::io_context &m_io;
    std::shared_ptr<ServerContext> m_context;
    boost::asio::ip::tcp::acceptor m_acceptor;
    boost::asio::steady_timer m_retry;
    int m_port = 0;
};
