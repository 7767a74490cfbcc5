#pragma once

#include "app/ServerHost.h"
#include "rest/http/RequestHandler.h"
#include "rest/http/ServerLimits.h"

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

struct ServerContext;
class Listener;

// The HTTP(S) server host: on the configured address (every local IPv4 one by default),
// asynchronous I/O on a couple of threads, handlers on a worker pool, TLS 1.2 only when SSL is on.
// Every request it reads goes to the handler; the static root follows PastaAplicacao + "www/".
class HttpServer : public ServerHost
{
public:
    explicit HttpServer(std::shared_ptr<RequestHandler> handler);
    ~HttpServer() override;

    HttpServer(const HttpServer &) = delete;
    HttpServer &operator=(const HttpServer &) = delete;

    RequestHandler &handler() { return *m_handler; }

    // Port 0 picks a free port (tests); port() then tells which.
    void start(const ServerHostSettings &settings) override;
    void stop() override;
    bool isActive() const override { return m_active; }
    bool isSecure() const override { return m_active && m_secure; }
    int port() const override { return m_port; }

    // Limits for the next start; the body limit is read from "Config.ini" at each start.
    void setLimits(const ServerLimits &limits);
    ServerLimits limits() const;

    // "Configuracao HTTP" / "Max Body MiB" in bytes (default 100 MiB, 1 to 1024 MiB).
    static std::uint64_t configuredMaxBodyBytes();
    // Where request bodies too large for memory are kept while they arrive ("TempUploads" in
    // the application folder); cleared of an earlier run's files at start.
    static QString spoolFolder();

private:
    void stopLocked();

    mutable std::mutex m_mutex; // start and stop
    std::shared_ptr<RequestHandler> m_handler;
    ServerLimits m_limits;
    // One context per I/O thread (each run by exactly one thread).
    std::vector<std::unique_ptr<boost::asio::io_context>> m_ios;
    // Keeps each context running while none of its connections has an operation under way
    // (a request with the handler pool): a reply must still find its thread.
    std::vector<boost::asio::executor_work_guard<boost::asio::io_context::executor_type>> m_ioWork;
    std::shared_ptr<ServerContext> m_context;
    std::shared_ptr<Listener> m_listener;
    std::vector<std::thread> m_ioThreads;
    std::atomic<bool> m_active{false};
    std::atomic<bool> m_secure{false};
    std::atomic<int> m_port{0};
};
