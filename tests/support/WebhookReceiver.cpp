/*
 * Runs a blocking HTTP server with one thread that accepts and one thread per connection. Each
 * request is passed to the responder and recorded, and the reply decides whether the connection is
 * answered, left hanging or flooded. One mutex guards the responder, the requests, the sockets and
 * the thread list, while the condition variable wakes both waiting tests and hanging connections.
 * start() and stop() may alternate; recorded requests survive a restart.
 */
#include "support/WebhookReceiver.h"

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http.hpp>

namespace asio = boost::asio;
namespace http = boost::beast::http;
using tcp = asio::ip::tcp;

struct WebhookReceiver::Impl
{
    asio::io_context io;
    std::unique_ptr<tcp::acceptor> acceptor;
    // Weak, so a connection closes when its serving thread returns; stop() skips the expired
    // entries.
    std::vector<std::weak_ptr<tcp::socket>> sockets;
};

WebhookReceiver::WebhookReceiver() : m_impl(std::make_unique<Impl>())
{
    m_responder = [](const Request &) { return Reply{}; };
    start();
}

WebhookReceiver::~WebhookReceiver()
{
    stop();
}

std::string WebhookReceiver::url(const std::string &path) const
{
    return "http://127.0.0.1:" + std::to_string(m_port) + path;
}

void WebhookReceiver::setResponder(Responder responder)
{
    std::lock_guard lock(m_mutex);
    m_responder = std::move(responder);
}

void WebhookReceiver::start()
{
    if (m_running)
        return;
    auto acceptor = std::make_unique<tcp::acceptor>(m_impl->io);
    // m_port is 0 on the first start, so the system picks a port. It is stored below, and later
    // starts bind the same one.
    const tcp::endpoint endpoint(asio::ip::make_address("127.0.0.1"), m_port);
    acceptor->open(endpoint.protocol());
    // Lets a restart bind the port while old connections on it still linger in TIME_WAIT.
    acceptor->set_option(tcp::acceptor::reuse_address(true));
    acceptor->bind(endpoint);
    acceptor->listen();
    // A blocking accept would not notice m_running turning false, and stop() would wait forever
    // for the thread.
    acceptor->non_blocking(true);
    m_port = acceptor->local_endpoint().port();
    m_impl->acceptor = std::move(acceptor);
    // Set before the thread starts, because acceptLoop() ends as soon as it reads false.
    m_running = true;
    m_acceptor = std::thread([this] { acceptLoop(); });
}

void WebhookReceiver::stop()
{
    if (!m_running)
        return;
    {
        std::lock_guard lock(m_mutex);
        // Changed under the lock so that a hanging connection cannot miss the wake-up, and so that
        // a new connection is either already listed here or sees the flag and is dropped.
        m_running = false;
        for (auto &weak : m_impl->sockets)
            if (auto socket = weak.lock()) {
                boost::system::error_code ignored;
                // Makes a blocked read or write in serve() return with an error.
                socket->shutdown(tcp::socket::shutdown_both, ignored);
            }
    }
    m_changed.notify_all();
    // Joined first and without the lock, which the threads need to finish. After this no thread is
    // added, so m_threads can be walked without locking.
    m_acceptor.join();
    m_impl->acceptor.reset();
    for (auto &thread : m_threads)
        thread.join();
    m_threads.clear();
    m_impl->sockets.clear();
}

void WebhookReceiver::acceptLoop()
{
    while (m_running) {
        auto socket = std::make_shared<tcp::socket>(m_impl->io);
        boost::system::error_code error;
        m_impl->acceptor->accept(*socket, error);
        if (error) {
            // With no client waiting, accept reports an error at once; the pause keeps the loop
            // from spinning.
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            continue;
        }
        ++m_connections;
        std::lock_guard lock(m_mutex);
        // stop() may have run between the accept and the lock; a thread added now would escape its
        // shutdown pass.
        if (!m_running)
            break;
        m_impl->sockets.push_back(socket);
        m_threads.emplace_back([this, socket] { serve(socket); });
    }
}

void WebhookReceiver::serve(std::shared_ptr<void> opaque)
{
    auto socket = std::static_pointer_cast<tcp::socket>(opaque);
    // Kept across requests, since a read may already take in bytes of the next one.
    boost::beast::flat_buffer buffer;
    boost::system::error_code error;
    while (m_running) {
        http::request<http::string_body> request;
        http::read(*socket, buffer, request, error);
        if (error)
            return;
        Request seen{std::string(request.target()), request.body(), {}};
        for (const auto &field : request) {
            std::string name(field.name_string());
            for (char &c : name)
                c = char(std::tolower(static_cast<unsigned char>(c)));
            // "Content-Type" is stored as "content-type"; when a header is repeated, the last
            // value stays.
            seen.headers[name] = std::string(field.value());
        }
        Reply reply;
        {
            std::unique_lock lock(m_mutex);
            // Called with the mutex held, so a responder must not call requests(), count() or
            // setResponder(), which would deadlock.
            reply = m_responder(seen);
            // Recorded before the reply is sent, so waitForCount() can return while the client
            // still waits for its answer.
            m_requests.push_back(std::move(seen));
            m_changed.notify_all();
            if (reply.hang) {
                // The wait releases the mutex, so other connections go on; only stop() ends it.
                m_changed.wait(lock, [this] { return !m_running; });
                return;
            }
        }
        if (reply.endless) {
            // The announced length is never reached in practice: the loop below ends when the
            // client leaves or the receiver stops.
            const std::string head = "HTTP/1.1 " + std::to_string(reply.status) +
                                     " OK\r\nContent-Length: 1000000000000\r\n\r\n";
            asio::write(*socket, asio::buffer(head), error);
            const std::string chunk(64 * 1024, 'x');
            while (!error && m_running)
                asio::write(*socket, asio::buffer(chunk), error);
            return;
        }
        // The 11 stands for HTTP/1.1.
        http::response<http::string_body> response{static_cast<http::status>(reply.status), 11};
        if (!reply.location.empty())
            response.set(http::field::location, reply.location);
        response.body() = "{}";
        response.keep_alive(request.keep_alive());
        // Sets Content-Length from the body, so it must come after the body is assigned.
        response.prepare_payload();
        http::write(*socket, response, error);
        if (error || !request.keep_alive())
            return;
    }
}

std::vector<WebhookReceiver::Request> WebhookReceiver::requests() const
{
    std::lock_guard lock(m_mutex);
    return m_requests;
}

size_t WebhookReceiver::count() const
{
    std::lock_guard lock(m_mutex);
    return m_requests.size();
}

bool WebhookReceiver::waitForCount(size_t n, std::chrono::milliseconds timeout) const
{
    std::unique_lock lock(m_mutex);
    // True at once when enough requests are already recorded; earlier ones count too, as nothing
    // clears the list.
    return m_changed.wait_for(lock, timeout, [&] { return m_requests.size() >= n; });
}
