#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>

// What one connection may cost the server.
struct ServerLimits
{
    size_t maxHeaderBytes = 16 * 1024; // request line and headers; more answers 431
    // Largest request body; more answers 413. Read from "Config.ini" at each start.
    std::uint64_t maxBodyBytes = 100ull * 1024 * 1024;
    // Deadline for the TLS handshake, for the request line plus headers (also an idle
    // keep-alive connection) and for each piece of a body; a client slower than that is dropped.
    std::chrono::milliseconds readTimeout{30000};
    std::chrono::milliseconds writeTimeout{30000}; // for each piece of a reply
    size_t maxConnections = 256;                   // further connections are closed at once
    unsigned ioThreads = 2;
    unsigned workerThreads = 32; // handlers running at once; more requests wait their turn
};
