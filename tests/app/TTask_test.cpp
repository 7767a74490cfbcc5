#include "app/TTaskHelper.h"

#include <QTimer>
#include <atomic>
#include <chrono>
#include <gtest/gtest.h>

using namespace std::chrono_literals;

// A waiter may free what its completion callback touches as soon as it stops waiting: it must
// never stop while the finishing thread is still running the task's callbacks.
TEST(TTaskCompletion, WaitForAllExReturnsOnlyAfterTheCompletionCallbacksRan)
{
    ManualResetEvent startWork, waitEnded;
    const ITask task = TTask::run([&] { startWork.wait(10s); });
    std::atomic<bool> callbackDone{false};
    // Holds the finishing thread until the wait has ended (or 2 s, should it never end).
    task->onCompletion([&] {
        waitEnded.wait(2s);
        callbackDone = true;
    });
    // Released from inside the wait, after WaitForAllEx registered its own callback.
    QTimer::singleShot(0, [&] { startWork.set(); });
    ASSERT_TRUE(TTaskHelper::WaitForAllEx({task}, 20000));
    const bool doneAtReturn = callbackDone;
    waitEnded.set();
    EXPECT_TRUE(task->finished());
    EXPECT_TRUE(doneAtReturn) << "the wait ended while the task's callbacks were still running";
}

TEST(TTaskCompletion, RemovingACallbackWaitsForTheRunningOnes)
{
    ManualResetEvent startWork, entered, removed;
    const ITask task = TTask::run([&] { startWork.wait(10s); });
    std::atomic<bool> firstDone{false}, secondRan{false};
    task->onCompletion([&] {
        entered.set();
        removed.wait(2s);
        firstDone = true;
    });
    const int second = task->onCompletion([&] { secondRan = true; });
    startWork.set();
    ASSERT_TRUE(entered.wait(10s));
    task->removeCompletion(second);
    const bool firstDoneAtReturn = firstDone;
    const bool secondRanAtReturn = secondRan;
    removed.set();
    EXPECT_TRUE(firstDoneAtReturn);
    // It had been taken for running before the removal: it ran, and it ran before the return.
    EXPECT_TRUE(secondRanAtReturn);
}

TEST(TTaskCompletion, ACallbackMayRemoveCallbacksAndAFailingOneStopsNoOther)
{
    ManualResetEvent startWork, lastRan;
    const ITask task = TTask::run([&] { startWork.wait(10s); });
    int other = 0;
    task->onCompletion([&] { task->removeCompletion(other); }); // would wait for itself
    other = task->onCompletion([] { throw std::runtime_error("callback failed"); });
    task->onCompletion([&] { lastRan.set(); });
    startWork.set();
    EXPECT_TRUE(lastRan.wait(10s));
    EXPECT_TRUE(TTaskHelper::WaitForAllEx({task}, 10000));
    EXPECT_EQ(task->status(), TTask::Status::Completed);
}
