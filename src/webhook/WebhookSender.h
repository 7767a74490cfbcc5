#pragma once

#include "webhook/WebhookEvent.h"
#include "webhook/WebhookTarget.h"

#include <atomic>
#include <memory>
#include <string>

// Posts events to one target over one kept-alive connection (Boost.Beast, OpenSSL for https).
// Redirects are not followed, only http and https are spoken, https checks the certificate
// chain against the system's authorities and the name against the host, the answer's body is
// read and dropped (at most kMaxAnswerBytes), and a post never outlasts the target's time limit.
class WebhookSender
{
public:
    enum class Outcome {
        Delivered, // 2xx
        Retry,     // network error, time-out, 408, 429, 5xx
        Refused,   // any other answer: retrying would not help
        Stopped,   // the gateway is stopping: the event stays queued as it was
    };
    struct Result
    {
        Outcome outcome = Outcome::Retry;
        long status = 0;   // HTTP status, 0 when none came
        std::string error; // why it was not delivered
    };

    static constexpr long kMaxAnswerBytes = 64 * 1024;

    WebhookSender(const WebhookTarget &target, const std::atomic<bool> &stopping);
    ~WebhookSender();
    WebhookSender(const WebhookSender &) = delete;
    WebhookSender &operator=(const WebhookSender &) = delete;

    Result post(const WebhookEvent &event);

    static Outcome classify(long status);

private:
    class Connection;

    const WebhookTarget &m_target;
    const std::atomic<bool> &m_stopping;
    std::unique_ptr<Connection> m_connection;
};
