/*
 * Tests that DelayedScheduler runs posted bodies on the UI thread in due order, and what alters
 * that: a gate holding due bodies back, a named chain pacing its bodies one after another, and
 * clear() dropping them. Each test owns its scheduler and posts lambdas that record their run in
 * local variables. Bodies run while the test services the event loop, so a pending count read
 * straight after posting covers everything posted.
 */
#include "engine/DelayedScheduler.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>
#include <atomic>
#include <gtest/gtest.h>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace {
// Services the event loop until done() holds or ms have passed.
bool waitUntil(const std::function<bool()> &done, int ms = 10000)
{
    QDeadlineTimer deadline(ms);
    while (!done() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    // Asked again, so a condition met in the last pass before the deadline still counts.
    return done();
}
} // namespace

TEST(DelayedScheduler, RunsBodiesOnTheUiThreadInDueOrder)
{
    DelayedScheduler scheduler;
    std::vector<int> order;
    std::vector<bool> onUi;
    // Posted out of order on purpose: running them as posted would give 60, 0, 30.
    for (int delay : {60, 0, 30}) {
        scheduler.post(std::chrono::milliseconds(delay), [&, delay] {
            order.push_back(delay);
            onUi.push_back(QThread::currentThread() == qApp->thread());
        });
    }
    ASSERT_TRUE(waitUntil([&] { return order.size() == 3; }));
    EXPECT_EQ(order, (std::vector<int>{0, 30, 60}));
    EXPECT_EQ(onUi, (std::vector<bool>{true, true, true}));
    EXPECT_EQ(scheduler.pendingCount(), 0u);
}

TEST(DelayedScheduler, AcceptsPostsFromManyThreadsAndSurvivesThrowingBodies)
{
    DelayedScheduler scheduler;
    std::atomic<int> ran{0};
    std::vector<std::thread> threads;
    // 4 threads of 500 posts make the 2000 expected below, with delays from 0 to 6 ms.
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 500; ++i) {
                scheduler.post(std::chrono::milliseconds(i % 7), [&, i] {
                    // Counted before the throw, so the four failing bodies (one per thread) are in
                    // the total too. Their exceptions must not leave the scheduler for the event
                    // loop.
                    ++ran;
                    if (i == 3)
                        throw std::runtime_error("body failed");
                });
            }
        });
    }
    // This thread services no events while it joins, so a post() that waited for its body would
    // hang here.
    for (auto &t : threads)
        t.join();
    EXPECT_TRUE(waitUntil([&] { return ran == 2000; }));
}

TEST(DelayedScheduler, ClearDropsPendingBodies)
{
    DelayedScheduler scheduler;
    bool ran = false;
    scheduler.post(std::chrono::milliseconds(50), [&] { ran = true; });
    EXPECT_EQ(scheduler.pendingCount(), 1u);
    scheduler.clear();
    // Well past the 50 ms due time: a body that survived clear() would have run by then.
    QDeadlineTimer deadline(200);
    while (!deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_FALSE(ran);
}

// A closed gate holds due bodies back, in order, until it opens; nothing is lost meanwhile.
TEST(DelayedScheduler, AClosedGateHoldsDueBodiesUntilItOpens)
{
    DelayedScheduler scheduler;
    int inFlight = 0; // what the page has not answered yet
    std::vector<int> order;
    // The gate has to be asked before each body, not once per pass: all six are due together, and
    // the first two to run close it for the third.
    scheduler.setGate([&] { return inFlight < 2; });
    for (int i = 0; i < 6; ++i)
        scheduler.post(std::chrono::milliseconds(0), [&, i] {
            order.push_back(i);
            ++inFlight;
        });
    ASSERT_TRUE(waitUntil([&] { return order.size() == 2; }));
    // Keeps the loop going with the gate closed, to show that the other four stay put.
    QDeadlineTimer settle(100);
    while (!settle.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_EQ(order.size(), 2u);
    EXPECT_EQ(scheduler.pendingCount(), 4u);
    // Nobody tells the scheduler about this; it has to ask the gate again by itself.
    inFlight = 0; // the page answered
    ASSERT_TRUE(waitUntil([&] { return order.size() == 4; }));
    inFlight = 0;
    ASSERT_TRUE(waitUntil([&] { return order.size() == 6; }));
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4, 5}));
}

// A chain runs in the order posted, each body its own delay after the previous one of the chain
// ran; unchained bodies and other chains keep their own due times.
TEST(DelayedScheduler, AChainRunsInPostedOrderEachDelayAfterThePrevious)
{
    DelayedScheduler scheduler;
    std::vector<std::string> order;
    std::map<std::string, DelayedScheduler::Clock::time_point> ranAt;
    // The name is copied into the body, which runs after this call has returned.
    const auto body = [&](std::string name) {
        return [&, name] {
            order.push_back(name);
            ranAt[name] = DelayedScheduler::Clock::now();
        };
    };
    scheduler.post(std::chrono::milliseconds(60), body("a1"), "a");
    // Due at once if it stood alone, but it counts from the run of a1: a1 at about 60 ms, a2 right
    // after, a3 at 100 ms or later.
    scheduler.post(std::chrono::milliseconds(0), body("a2"), "a");
    scheduler.post(std::chrono::milliseconds(40), body("a3"), "a");
    scheduler.post(std::chrono::milliseconds(30), body("free"));
    scheduler.post(std::chrono::milliseconds(0), body("b1"), "b");
    EXPECT_EQ(scheduler.pendingCount(), 5u) << "the chained ones count while they wait";
    ASSERT_TRUE(waitUntil([&] { return order.size() == 5; }));
    EXPECT_EQ(order, (std::vector<std::string>{"b1", "free", "a1", "a2", "a3"}));
    // Just a lower bound, as a busy machine may run a body late.
    EXPECT_GE(ranAt["a3"] - ranAt["a2"], std::chrono::milliseconds(40));
    EXPECT_EQ(scheduler.pendingCount(), 0u);
}

// A body that released its chain (it reached nothing to pace) lets the next one run at once;
// the one after that waits its delay again.
TEST(DelayedScheduler, AReleasedChainRunsItsNextBodyAtOnce)
{
    DelayedScheduler scheduler;
    std::vector<int> order;
    // Far longer than waitUntil's 10 s, so body 2 can run in time only through the release.
    const auto hour = std::chrono::milliseconds(3600 * 1000);
    scheduler.post(
        std::chrono::milliseconds(0),
        [&] {
            order.push_back(1);
            // Takes no name: it acts on the chain of the body now running.
            scheduler.releaseChain();
        },
        "a");
    scheduler.post(
        hour, [&] { order.push_back(2); }, "a");
    scheduler.post(
        hour, [&] { order.push_back(3); }, "a");
    ASSERT_TRUE(waitUntil([&] { return order.size() == 2; }));
    QDeadlineTimer deadline(100);
    while (!deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_EQ(order, (std::vector<int>{1, 2}));
    // Body 2 released nothing, so body 3 is still waiting out its hour.
    EXPECT_EQ(scheduler.pendingCount(), 1u);
}

TEST(DelayedScheduler, ClearDropsChainsAndTheirWaitingBodies)
{
    DelayedScheduler scheduler;
    std::vector<int> order;
    scheduler.post(
        std::chrono::milliseconds(30), [&] { order.push_back(1); }, "a");
    scheduler.post(
        std::chrono::milliseconds(0), [&] { order.push_back(2); }, "a");
    // Drops both the chain's timed first body and the second one queued behind it.
    scheduler.clear();
    EXPECT_EQ(scheduler.pendingCount(), 0u);
    scheduler.post(
        std::chrono::milliseconds(0), [&] { order.push_back(3); }, "a");
    ASSERT_TRUE(waitUntil([&] { return !order.empty(); }));
    // Longer than the first body's 30 ms, so a leftover of the old chain would appear in order.
    QDeadlineTimer deadline(100);
    while (!deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_EQ(order, std::vector<int>{3}) << "a new chain, not behind the cleared one";
}
