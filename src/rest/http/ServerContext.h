#pragma once

#include "rest/http/BodyStore.h"
#include "rest/http/ConnectionTable.h"
#include "rest/http/RequestHandler.h"
#include "rest/http/ServerLimits.h"
#include "rest/http/WorkerPool.h"

#include <boost/asio/ssl/context.hpp>
#include <memory>
#include <mutex>
#include <unordered_map>

// State one running server shares with its connections and with the handlers in flight.
struct ServerContext
{
    ServerContext(const ServerLimits &limits, std::shared_ptr<BodyStore> bodies)
        : limits(limits), connections(limits.maxConnections), bodies(std::move(bodies))
    {
    }

    std::shared_ptr<RequestHandler> handler;
    const ServerLimits limits;
    std::shared_ptr<WorkerPool> pool;
    std::unique_ptr<boost::asio::ssl::context> tls; // null for plain HTTP
    ConnectionTable connections;
    std::shared_ptr<BodyStore> bodies;

    // Connections whose request is with a handler, kept alive until the reply comes back.
    // Once stopped is set, replies are dropped: the I/O side is gone.
    std::mutex mutex;
    bool stopped = false;
    std::unordered_map<const void *, std::shared_ptr<void>> waiting;
};
