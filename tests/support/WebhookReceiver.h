#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// A local HTTP endpoint standing in for a client's webhook receiver. It records every request
// and answers as the test tells it: a status, never (a receiver that hangs), or an endless body.
// It can go down and come back on the same port. Every thread ends with stop() / the destructor.
class WebhookReceiver
{
public:
    struct Request
    {
        std::string target;
        std::string body;
        std::map<std::string, std::string> headers; // names in lower case
    };
    struct Reply
    {
        int status = 200;
        bool hang = false;    // never answers (until the receiver stops)
        bool endless = false; // a status line and then body bytes until the client leaves
        std::string location; // Location header (for redirects)
    };
    using Responder = std::function<Reply(const Request &)>;

    WebhookReceiver();
    ~WebhookReceiver();

    void start(); // listens on port() (picked on the first start, kept afterwards)
    void stop();  // closes the listener and every connection
    int port() const { return m_port; }
    std::string url(const std::string &path = "/hook") const;

    void setResponder(Responder responder);
    std::vector<Request> requests() const;
    size_t count() const;
    bool waitForCount(size_t n, std::chrono::milliseconds timeout) const;
    size_t connectionsSeen() const { return m_connections; }

private:
    struct Impl;
    void acceptLoop();
    void serve(std::shared_ptr<void> socket);

    std::unique_ptr<Impl> m_impl;
    int m_port = 0;
    std::atomic<bool> m_running{false};
    std::atomic<size_t> m_connections{0};
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_changed;
    std::vector<Request> m_requests;
    Responder m_responder;
    std::thread m_acceptor;
    std::vector<std::thread> m_threads;
};
