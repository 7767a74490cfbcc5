#include "rest/http/HttpServer.h"

#include "rest/http/Listener.h"
#include "rest/http/ServerContext.h"
#include "rest/http/TlsContext.h"
#include "util/AppFolder.h"
#include "util/IniStore.h"

#include <boost/asio/io_context.hpp>
#include <cstdio>
#include <stdexcept>
#include <sys/resource.h>

namespace net = boost::asio;

namespace {

constexpr const char *kHttpSection = "Configuracao HTTP";
constexpr const char *kMaxBodyKey = "Max Body MiB";
constexpr int kDefaultMaxBodyMiB = 100;
constexpr int kLargestMaxBodyMiB = 1024;
// Descriptors kept free for everything else the program opens (browser pipe, logs, files).
constexpr rlim_t kDescriptorHeadroom = 256;

// Connections are cheap here, descriptors are the limit: the soft limit goes up to the hard
// one, and the cap comes down to what is left after the headroom (a connection may hold a
// spool file besides its socket).
size_t connectionsAllowed(size_t wanted)
{
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0)
        return wanted;
    if (limit.rlim_cur < limit.rlim_max) {
        rlimit raised = limit;
        raised.rlim_cur = limit.rlim_max == RLIM_INFINITY ? std::max<rlim_t>(limit.rlim_cur, 65536)
                                                          : limit.rlim_max;
        if (::setrlimit(RLIMIT_NOFILE, &raised) == 0)
            limit = raised;
    }
    if (limit.rlim_cur == RLIM_INFINITY)
        return wanted;
    const rlim_t usable = limit.rlim_cur > 2 * kDescriptorHeadroom
                              ? limit.rlim_cur - kDescriptorHeadroom
                              : limit.rlim_cur / 2;
    return std::min<size_t>(wanted, static_cast<size_t>(usable / 2));
}

std::unique_ptr<net::ssl::context> tlsFor(const ServerHostSettings &settings)
{
    // Serving plain HTTP when the user asked for SSL would hand out secrets unprotected.
    std::string missing;
    if (settings.certFile.trimmed().isEmpty())
        missing += " certificado";
    if (settings.keyFile.trimmed().isEmpty())
        missing += " chave privada";
    if (settings.keyPassword.isEmpty())
        missing += " senha da chave";
    if (!missing.empty())
        throw std::runtime_error("SSL ligado, mas falta:" + missing);
    return TlsContext::create(settings.certFile.toStdString(), settings.keyFile.toStdString(),
                              settings.keyPassword.toStdString());
}

void runIo(net::io_context &io)
{
    for (;;) {
        try {
            io.run();
            return;
        } catch (const std::exception &error) {
            // Connection handlers do not throw; should one, only its connection is lost.
            std::fprintf(stderr, "REST I/O: %s\n", error.what());
        } catch (...) {
            std::fputs("REST I/O: unknown exception\n", stderr);
        }
    }
}

} // namespace

HttpServer::HttpServer(std::shared_ptr<RequestHandler> handler) : m_handler(std::move(handler))
{
}

HttpServer::~HttpServer()
{
    stop();
}

void HttpServer::setLimits(const ServerLimits &limits)
{
    std::lock_guard lock(m_mutex);
    m_limits = limits;
}

ServerLimits HttpServer::limits() const
{
    std::lock_guard lock(m_mutex);
    return m_limits;
}

QString HttpServer::spoolFolder()
{
    return AppFolder::PastaAplicacao() + QStringLiteral("TempUploads");
}

std::uint64_t HttpServer::configuredMaxBodyBytes()
{
    int mebibytes = IniStore::readInteger(kHttpSection, kMaxBodyKey, kDefaultMaxBodyMiB);
    if (mebibytes < 1)
        mebibytes = kDefaultMaxBodyMiB;
    if (mebibytes > kLargestMaxBodyMiB)
        mebibytes = kLargestMaxBodyMiB;
    return static_cast<std::uint64_t>(mebibytes) * 1024 * 1024;
}

void HttpServer::start(const ServerHostSettings &settings)
{
    std::lock_guard lock(m_mutex);
    stopLocked();
    m_port = settings.port;
    if (settings.port < 0 || settings.port > 65535)
        throw std::runtime_error("porta inválida: " + std::to_string(settings.port));
    const auto address = Listener::listenAddress(settings.address.trimmed().toStdString());

    ServerLimits limits = m_limits;
    limits.maxBodyBytes = configuredMaxBodyBytes();
    limits.maxConnections = connectionsAllowed(limits.maxConnections);
    const QString spool = spoolFolder();
    auto context = std::make_shared<ServerContext>(
        limits, std::make_shared<BodyStore>(spool.toStdString(), limits.memoryPerBody,
                                            limits.memoryForBodies));
    context->handler = m_handler;
    if (settings.useSsl)
        context->tls = tlsFor(settings);
    m_handler->setStaticRoot((AppFolder::PastaAplicacao() + "www/").toStdString());

    std::vector<std::unique_ptr<net::io_context>> ios;
    std::vector<net::io_context *> contexts;
    for (unsigned i = 0; i < std::max(1u, m_limits.ioThreads); ++i) {
        ios.push_back(std::make_unique<net::io_context>(1)); // run by one thread only
        contexts.push_back(ios.back().get());
    }
    auto listener = std::make_shared<Listener>(contexts, context, address, settings.port);
    context->pool = WorkerPool::create(m_limits.workerThreads);
    m_ios = std::move(ios);
    for (net::io_context *io : contexts)
        m_ioWork.push_back(net::make_work_guard(*io));
    m_context = context;
    m_listener = listener;
    try {
        listener->run();
        for (net::io_context *io : contexts)
            m_ioThreads.emplace_back([io] { runIo(*io); });
    } catch (...) {
        stopLocked();
        throw std::runtime_error("não foi possível iniciar as threads do servidor");
    }
    m_port = listener->port();
    m_secure = settings.useSsl;
    m_active = true;
}

void HttpServer::stop()
{
    std::lock_guard lock(m_mutex);
    stopLocked();
}

void HttpServer::stopLocked()
{
    m_active = false;
    m_secure = false;
    if (m_ios.empty())
        return;
    // I/O threads never block, so joining them is quick.
    m_ioWork.clear();
    for (auto &io : m_ios)
        io->stop();
    for (auto &thread : m_ioThreads)
        thread.join();
    m_ioThreads.clear();
    m_listener->close();
    m_listener.reset();
    // From here on no reply is delivered; connections waiting for a handler are let go. A
    // handler still running finishes on its own (it may be waiting for this very thread).
    std::unordered_map<const void *, std::shared_ptr<void>> waiting;
    {
        std::lock_guard lock(m_context->mutex);
        m_context->stopped = true;
        waiting.swap(m_context->waiting);
    }
    waiting.clear();
    m_context->pool->shutdown();
    m_context.reset();
    // Destroys what is still pending on the I/O side, and with it the connections.
    m_ios.clear();
}
