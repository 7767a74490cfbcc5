// Webhook posts over TLS to a local HTTPS receiver: the certificate must lead to an authority
// the system trusts (here the test CA, named by SSL_CERT_FILE) and name the host it was
// reached by; anything else is never sent the event.
#include "support/TestHttpsServer.h"
#include "webhook/WebhookSender.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <gtest/gtest.h>
#include <thread>

namespace {

// Posts on a thread of its own while this one lets the receiver (a Qt server) answer.
std::vector<WebhookSender::Result> postAll(const WebhookTarget &target, int posts,
                                           std::atomic<bool> &stopping)
{
    std::vector<WebhookSender::Result> results;
    std::atomic<bool> done{false};
    std::thread poster([&] {
        WebhookSender sender(target, stopping);
        for (int i = 0; i < posts; ++i)
            results.push_back(sender.post(WebhookEvent::make("estado", {{"n", i}})));
        done = true;
    });
    const QDeadlineTimer deadline(60000);
    while (!done && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    stopping = true; // a post still under way when time is up ends now
    poster.join();
    return results;
}

class WebhookSenderTls : public ::testing::Test
{
protected:
    void SetUp() override { qputenv("SSL_CERT_FILE", RZ_TEST_DATA "/tls/ca.crt"); }
    void TearDown() override { qunsetenv("SSL_CERT_FILE"); }
};

} // namespace

TEST_F(WebhookSenderTls, PostsOnlyToAHostItsCertificateNames)
{
    struct Case
    {
        const char *name;
        TestHttpsServer::Certificate certificate;
        QString host; // the certificate names localhost and 127.0.0.1
        bool delivered;
    };
    const Case cases[] = {
        {"trusted, by name", TestHttpsServer::Certificate::Trusted, "localhost", true},
        {"trusted, by address", TestHttpsServer::Certificate::Trusted, "127.0.0.1", true},
        {"self-signed", TestHttpsServer::Certificate::Untrusted, "localhost", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TestHttpsServer server(c.certificate);
        server.answer("/hook", {200, "ok"});
        WebhookTarget target;
        target.section = "Configuracao Webhook";
        target.url = server.url("/hook").replace("localhost", c.host).toStdString();
        target.segredo = "segredo";
        target.tempoLimiteMs = 5000;
        std::atomic<bool> stopping{false};
        // The receiver closes each connection after its answer: the second post needs a new one.
        const auto results = postAll(target, 2, stopping);
        ASSERT_EQ(results.size(), 2u);
        for (const auto &result : results) {
            EXPECT_EQ(result.outcome, c.delivered ? WebhookSender::Outcome::Delivered
                                                  : WebhookSender::Outcome::Retry)
                << result.error;
            if (!c.delivered)
                EXPECT_NE(result.error.find("certificate verify failed"), std::string::npos)
                    << result.error;
        }
        EXPECT_EQ(server.hits("/hook"), c.delivered ? 2 : 0);
        if (c.delivered) {
            ASSERT_FALSE(server.requests().isEmpty());
            EXPECT_TRUE(server.requests().front().contains("X-Webhook-Signature: sha256="));
        }
    }
}

TEST_F(WebhookSenderTls, AReceiverThatNeverAnswersCostsTheTimeLimitOrTheStopOnly)
{
    TestHttpsServer server;
    TestHttpsServer::Answer hang;
    hang.hang = true;
    server.answer("/hook", hang);
    WebhookTarget target;
    target.section = "Configuracao Webhook";
    target.url = server.url("/hook").toStdString();
    target.tempoLimiteMs = 300;
    std::atomic<bool> stopping{false};
    const auto timed = postAll(target, 1, stopping);
    ASSERT_EQ(timed.size(), 1u);
    EXPECT_EQ(timed[0].outcome, WebhookSender::Outcome::Retry);
    EXPECT_EQ(timed[0].error, "timed out");

    target.tempoLimiteMs = 60000;
    stopping = false;
    std::thread stopper([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        stopping = true;
    });
    const auto stopped = postAll(target, 1, stopping);
    stopper.join();
    ASSERT_EQ(stopped.size(), 1u);
    EXPECT_EQ(stopped[0].outcome, WebhookSender::Outcome::Stopped);
}
