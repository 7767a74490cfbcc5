#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>

// What one connection, and all of them together, may cost the server.
struct ServerLimits
{
    // Request line and headers; more answers 431. Chunk extensions and trailers count too.
    size_t maxHeaderBytes = 16 * 1024;
    // Largest request body; more answers 413. Read from "Config.ini" at each start.
    std::uint64_t maxBodyBytes = 100ull * 1024 * 1024;

    // Total time for the TLS handshake, and for a request line plus headers once the request
    // has begun (on a fresh connection it begins at once).
    std::chrono::milliseconds headerTimeout{10000};
    // A kept-alive connection may wait this long for its next request; also the longest pause
    // between two pieces of a body.
    std::chrono::milliseconds readTimeout{30000};
    // A body must keep this average rate over each window once the grace period is over
    // (0 switches the rate off; readTimeout still applies).
    std::uint64_t bodyMinBytesPerSecond = 1024;
    std::chrono::milliseconds bodyRateWindow{10000};
    std::chrono::milliseconds bodyGrace{10000};
    std::chrono::milliseconds writeTimeout{30000}; // for each piece of a reply

    // After a refusal, what is still read (so the reply is not lost to a reset) before closing.
    size_t drainBytes = 64 * 1024;
    std::chrono::milliseconds drainTimeout{2000};

    // Bodies up to this size stay in memory; larger ones go to a spool file as they arrive.
    std::uint64_t memoryPerBody = 1024 * 1024;
    // Memory all bodies held in memory may take together; beyond it bodies go to file too.
    std::uint64_t memoryForBodies = 64ull * 1024 * 1024;

    // Connections served at once (lowered at start to what the descriptor limit allows); at
    // the cap the oldest connection still in its handshake or headers makes room.
    size_t maxConnections = 4096;
    unsigned ioThreads = 2;
    unsigned workerThreads = 32; // handlers running at once; more requests wait their turn
};
