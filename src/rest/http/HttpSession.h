#pragma once

#include "rest/http/ServerContext.h"

#include <boost/asio/ip/tcp.hpp>
#include <memory>

// Starts serving one accepted connection (plain or TLS, as the context says). The connection
// lives as long as it has I/O pending or a request with a handler.
void startHttpSession(const std::shared_ptr<ServerContext> &context,
                      boost::asio::ip::tcp::socket &&socket);
