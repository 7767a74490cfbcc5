/*
 * Runs WebhookService against local HTTP receivers and checks signatures, order, retries, ageing,
 * filtering by type and restarts. Harness supplies options with a database in its own folder and
 * short retry waits. A test raises numbered events, the service stores and posts them, and the
 * receiver records the requests that the assertions read back. Posting goes on apart from the
 * raising call, so tests poll with a time limit before checking, and pause briefly where they must
 * show that nothing more arrives.
 */
#include "support/TestFolder.h"
#include "support/WebhookReceiver.h"
#include "webhook/WebhookService.h"
#include "webhook/WebhookSignature.h"

#include <QElapsedTimer>
#include <gtest/gtest.h>
#include <numeric>
#include <optional>

using namespace std::chrono_literals;

namespace {

constexpr auto kWait = 20s; // generous: the machine may be loaded

// The section is the name under which the store's pending deliveries are looked up, so targets
// within one test need different ones. The secret is built from it too, for example
// "segredo-Configuracao Webhook".
WebhookTarget target(const std::string &url, const QString &section = "Configuracao Webhook",
                     int timeoutMs = 5000)
{
    WebhookTarget t;
    t.section = section;
    t.url = url;
    t.segredo = "segredo-" + section.toStdString();
    t.tempoLimiteMs = timeoutMs;
    return t;
}

// The options hold a report callback that points back to this object, so a Harness must be
// declared before the service and outlive it.
struct Harness
{
    TestFolder folder;
    QStringList reports;
    std::mutex reportsMutex;

    WebhookService::Options options(std::vector<WebhookTarget> targets,
                                    std::int64_t maxAgeMs = 60000)
    {
        WebhookService::Options o;
        o.databasePath = folder.file("Webhook.db");
        o.settings.targets = std::move(targets);
        o.settings.idadeMaximaMs = maxAgeMs;
        // Waits between attempts start at 20 ms and are capped at 200 ms, so several retries fit
        // into a test's short pauses.
        o.timing.retryBaseMs = 20;
        o.timing.retryCapMs = 200;
        o.report = [this](const QString &line) {
            std::lock_guard lock(reportsMutex);
            reports << line;
        };
        return o;
    }
};

// The number sits at dados.n in the posted JSON; a body without it makes the conversion throw and
// the test fail.
int numberOf(const WebhookReceiver::Request &r)
{
    return nlohmann::json::parse(r.body)["dados"]["n"].get<int>();
}

// The events the receiver was sent, in arrival order.
std::vector<int> numbersReceived(const WebhookReceiver &receiver)
{
    std::vector<int> out;
    for (const auto &r : receiver.requests())
        out.push_back(numberOf(r));
    return out;
}

// The condition is tried before the clock is checked, so it runs at least once. Running out of
// time gives false, which the caller has to assert on.
bool waitUntil(const std::function<bool()> &done, std::chrono::milliseconds timeout = kWait)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > timeout.count())
            return false;
        std::this_thread::sleep_for(5ms);
    }
    return true;
}

} // namespace

TEST(WebhookDelivery, SignatureAndHeadersLetTheReceiverVerifyEachPost)
{
    Harness h;
    WebhookReceiver receiver;
    WebhookService service(h.options({target(receiver.url())}));
    // The escaped bytes are "à" in UTF-8, so the signature is checked over a body that holds more
    // than ASCII.
    ASSERT_TRUE(service.raise("estado", {{"n", 1}, {"texto", "Conectado \xc3\xa0 rede"}}));
    ASSERT_TRUE(receiver.waitForCount(1, kWait));
    const auto r = receiver.requests().at(0);
    const auto body = nlohmann::json::parse(r.body);
    EXPECT_EQ(body["tipo"], "estado");
    EXPECT_EQ(r.headers.at("x-webhook-id"), body["id"]);
    EXPECT_EQ(r.headers.at("content-type"), "application/json; charset=utf-8");
    const std::string ts = r.headers.at("x-webhook-timestamp");
    // The header counts in seconds, hence the division by 1000. The number serves this comparison
    // alone; the signature covers the header's text as sent.
    const long long sent = std::stoll(ts);
    EXPECT_LE(std::llabs(sent - webhookNowMs() / 1000), 60);
    // What a receiver does: recompute over timestamp "." raw body with its secret.
    EXPECT_EQ(r.headers.at("x-webhook-signature"),
              "sha256=" + WebhookSignature::hmacSha256Hex("segredo-Configuracao Webhook",
                                                          ts + "." + r.body));
    EXPECT_NE(r.headers.at("x-webhook-signature"),
              WebhookSignature::sign("another secret", ts, r.body));
}

TEST(WebhookDelivery, ReceiverDownForAWhileGetsEveryEventInOrderOnceUp)
{
    Harness h;
    WebhookReceiver receiver;
    // Stopped before the service exists, so the first posts fail; it later comes back at the URL
    // the service already holds.
    receiver.stop();
    WebhookService service(h.options({target(receiver.url())}));
    for (int n = 0; n < 50; ++n)
        ASSERT_TRUE(service.raise("mensagem", {{"n", n}}));
    std::this_thread::sleep_for(300ms); // several failed attempts while down
    // One delivery row for each event, as there is a single target; failed attempts neither drop
    // nor add any.
    EXPECT_EQ(service.store().count("entregas"), 50);
    receiver.start();
    ASSERT_TRUE(receiver.waitForCount(50, kWait));
    // The receiver counts a request before the service has noted the answer, so the store needs a
    // wait of its own. An event's row goes away once it is delivered.
    ASSERT_TRUE(waitUntil([&] { return service.store().count("eventos") == 0; }));
    std::vector<int> expected(50);
    std::iota(expected.begin(), expected.end(), 0);
    // An exact match with 0 to 49 rules out gaps, duplicates and changes of order together.
    EXPECT_EQ(numbersReceived(receiver), expected);
    EXPECT_TRUE(service.store().failures(0, 10).empty());
}

TEST(WebhookDelivery, RetriesOnlyWhatMayPassLaterAndKeepsTheRestAsFailed)
{
    struct Case
    {
        int status;
        bool retried;
    };
    // Server errors, 408 and 429 may pass with time; the other client errors and the redirects are
    // final.
    const Case cases[] = {{500, true},  {503, true},  {408, true},  {429, true},
                          {400, false}, {401, false}, {404, false}, {410, false},
                          {301, false}, {302, false}, {307, false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.status);
        Harness h;
        WebhookReceiver receiver;
        std::atomic<int> calls{0};
        // The first answer is the case's status; later ones accept.
        receiver.setResponder([&](const WebhookReceiver::Request &) {
            WebhookReceiver::Reply reply;
            if (calls++ == 0) {
                reply.status = c.status;
                // Points back at the same receiver, so a redirect that was followed would be
                // recorded under a different path.
                reply.location = receiver.url("/elsewhere");
            }
            return reply;
        });
        WebhookService service(h.options({target(receiver.url())}));
        ASSERT_TRUE(service.raise("erro", {{"n", 1}}));
        ASSERT_TRUE(service.raise("erro", {{"n", 2}}));
        // With a retry the requests are event 1, event 1 again and event 2; without one, event 1
        // and event 2.
        ASSERT_TRUE(receiver.waitForCount(c.retried ? 3 : 2, kWait));
        ASSERT_TRUE(
            waitUntil([&] { return service.store().pending("Configuracao Webhook", 9).empty(); }));
        const auto failures = service.store().failures(0, 10);
        // Longer than the first retry wait of 20 ms, so an unwanted extra attempt has time to show
        // up.
        std::this_thread::sleep_for(50ms);
        const auto requests = receiver.requests();
        for (const auto &r : requests)
            EXPECT_EQ(r.target, "/hook"); // a redirect is never followed
        if (c.retried) {
            EXPECT_EQ(requests.size(), 3u);
            EXPECT_TRUE(failures.empty());
            EXPECT_EQ(numberOf(requests[1]), 1); // the same event again, before event 2
        } else {
            EXPECT_EQ(requests.size(), 2u);
            ASSERT_EQ(failures.size(), 1u);
            // rfind from position 0 tests the beginning, so further text may follow the status.
            EXPECT_EQ(failures[0].erro.rfind("HTTP " + std::to_string(c.status), 0), 0u)
                << failures[0].erro;
            EXPECT_EQ(failures[0].tentativas, 1);
        }
    }
}

TEST(WebhookDelivery, EventOlderThanTheMaximumAgeIsKeptAsFailedThenResent)
{
    Harness h;
    WebhookReceiver receiver;
    std::atomic<bool> broken{true};
    receiver.setResponder([&](const WebhookReceiver::Request &) {
        WebhookReceiver::Reply reply;
        reply.status = broken ? 500 : 200;
        return reply;
    });
    // Old enough after a few attempts however slowly a loaded machine makes the first.
    WebhookService service(h.options({target(receiver.url())}, 1500));
    ASSERT_TRUE(service.raise("chamada", {{"n", 7}}));
    // A 500 is retried, so it is the age limit of 1500 ms that ends the attempts and moves the
    // event to the failures.
    ASSERT_TRUE(waitUntil([&] { return !service.store().failures(0, 10).empty(); }));
    const auto failures = service.store().failures(0, 10);
    EXPECT_GT(failures[0].tentativas, 1);
    EXPECT_EQ(failures[0].erro, "HTTP 500");
    // Failed, not retried any more.
    const size_t seen = receiver.count();
    // Twice the longest retry wait, so an attempt still scheduled would have arrived.
    std::this_thread::sleep_for(400ms);
    EXPECT_EQ(receiver.count(), seen);

    // The receiver must accept again before the resend, or the event would meet another 500. The
    // result of 1 matches the single failed event.
    broken = false;
    EXPECT_EQ(service.resend({}, {}), 1);
    ASSERT_TRUE(waitUntil([&] { return service.store().count("eventos") == 0; }));
    EXPECT_EQ(numberOf(receiver.requests().back()), 7);
    // A resend keeps the event's id, which lets a receiver recognise one it has had before.
    EXPECT_EQ(receiver.requests().back().headers.at("x-webhook-id"), failures[0].event.id);
}

TEST(WebhookDelivery, HangingTargetDelaysNeitherTheOtherTargetNorTheCaller)
{
    Harness h;
    const auto hang = [](const WebhookReceiver::Request &) {
        WebhookReceiver::Reply r;
        r.hang = true;
        return r;
    };
    // Both hang in the same way; their time limits of 30 s and 300 ms make the difference.
    WebhookReceiver hanging, slow;
    hanging.setResponder(hang);
    slow.setResponder(hang);
    WebhookReceiver endless;
    endless.setResponder([](const WebhookReceiver::Request &) {
        WebhookReceiver::Reply r;
        r.endless = true;
        return r;
    });
    WebhookReceiver healthy;
    // Held in an optional so that it can be destroyed at a chosen moment and timed, with the
    // receivers still running.
    std::optional<WebhookService> service;
    service.emplace(h.options({target(hanging.url(), "Configuracao Webhook", 30000),
                               target(slow.url(), "Configuracao Webhook 2", 300),
                               target(endless.url(), "Configuracao Webhook 3", 5000),
                               target(healthy.url(), "Configuracao Webhook 4", 5000)}));
    QElapsedTimer timer;
    timer.start();
    for (int n = 0; n < 20; ++n)
        ASSERT_TRUE(service->raise("qrcode", {{"n", n}}));
    EXPECT_LT(timer.elapsed(), 5000); // raising never waits for a target (one hangs for 30 s)
    ASSERT_TRUE(healthy.waitForCount(20, kWait));
    // An endless answer is cut short and counts by its status: delivered.
    ASSERT_TRUE(endless.waitForCount(20, kWait));
    ASSERT_TRUE(
        waitUntil([&] { return service->store().pending("Configuracao Webhook 3", 1).empty(); }));
    // The slow one times out and is asked again for the same first event.
    ASSERT_TRUE(slow.waitForCount(2, kWait));
    // Later events must not overtake the first while it is unanswered.
    for (const auto &r : slow.requests())
        EXPECT_EQ(numberOf(r), 0);
    // The attempt is recorded after the time-out, so this polls until the oldest pending event
    // shows one and has the id seen in the first request.
    ASSERT_TRUE(waitUntil([&] {
        const auto p = service->store().pending("Configuracao Webhook 2", 1);
        return !p.empty() && p[0].tentativas > 0 &&
               p[0].event.id == slow.requests()[0].headers.at("x-webhook-id");
    }));
    // Its first post is still open within the 30 s limit, and the other 19 events wait behind it.
    EXPECT_EQ(hanging.count(), 1u);
    // Stopping ends the hanging post instead of waiting out its 30 s.
    timer.restart();
    service.reset();
    EXPECT_LT(timer.elapsed(), 5000);
}

TEST(WebhookDelivery, TargetReceivesOnlyTheTypesItChose)
{
    Harness h;
    WebhookReceiver all, calls;
    // The other target sets no list of types and so gets all four events; this one gets the two
    // calls.
    WebhookTarget onlyCalls = target(calls.url(), "Configuracao Webhook 2");
    onlyCalls.eventos = {"chamada"};
    WebhookService service(h.options({target(all.url()), onlyCalls}));
    for (const char *tipo : {"estado", "chamada", "erro", "chamada"})
        service.raise(tipo, {{"n", 0}});
    ASSERT_TRUE(all.waitForCount(4, kWait));
    ASSERT_TRUE(calls.waitForCount(2, kWait));
    // Leaves time for an event of an unwanted type to arrive before the count is checked again.
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(calls.count(), 2u);
    for (const auto &r : calls.requests())
        EXPECT_EQ(nlohmann::json::parse(r.body)["tipo"], "chamada");
}

TEST(WebhookDelivery, QueuedEventsWaitForTheNextStart)
{
    Harness h;
    WebhookReceiver receiver;
    receiver.stop();
    {
        // Destroyed at the end of this block with its ten events undelivered, since the receiver
        // is down.
        WebhookService service(h.options({target(receiver.url())}));
        for (int n = 0; n < 10; ++n)
            service.raise("estado", {{"n", n}});
    }
    receiver.start();
    // Opens the same database and raises nothing itself, so what arrives comes from the stored
    // queue, still in order.
    WebhookService service(h.options({target(receiver.url())}));
    ASSERT_TRUE(receiver.waitForCount(10, kWait));
    EXPECT_EQ(numberOf(receiver.requests().front()), 0);
    EXPECT_EQ(numberOf(receiver.requests().back()), 9);
}
