#pragma once

#include "rest/BodyStore.h"
#include "rest/ConnectionTable.h"
#include "rest/Router.h"
#include "rest/ServerLimits.h"
#include "rest/WorkerPool.h"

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

    std::shared_ptr<Router> router;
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
