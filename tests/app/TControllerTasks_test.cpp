#include "app/TControllerTasks.h"
#include "app/TTaskHelper.h"

#include <QTimer>
#include <gtest/gtest.h>
#include <atomic>
#include <chrono>
#include <thread>

using namespace std::chrono_literals;

namespace {
ITask finishedTask(std::function<void()> work)
{
    ITask task = TTask::run(std::move(work));
    while (!task->finished())
        std::this_thread::sleep_for(1ms);
    return task;
}

std::string waitError(const std::vector<ITask> &tasks, int64_t ms)
{
    try {
        TTaskHelper::WaitForAllEx(tasks, ms);
        return "";
    } catch (const std::exception &e) {
        return e.what();
    }
}
} // namespace

TEST(TTaskHelper, ReportsFailuresWithExceptionsTakingPrecedence)
{
    const ITask failed = finishedTask([] { throw std::runtime_error("boom"); });
    const ITask canceled = finishedTask([] { throw TTask::OperationCanceled{}; });
    const ITask fine = finishedTask([] {});
    EXPECT_EQ(waitError({fine, canceled}, 1000), "One Or More Tasks Canceled");
    EXPECT_EQ(waitError({canceled, failed, fine}, 1000), "One Or More Tasks HasExceptions");
    EXPECT_EQ(waitError({fine, nullptr}, 1000), "Wait Nil Task");
    EXPECT_EQ(waitError({}, 1000), "");
}

TEST(TTaskHelper, TimeoutIsNotAnErrorAndLeavesTheTaskRunning)
{
    ManualResetEvent release;
    const ITask slow = TTask::run([&] { release.wait(10s); });
    EXPECT_TRUE(TTaskHelper::WaitForAllEx({slow}, 100));
    EXPECT_FALSE(slow->finished());
    release.set();
    EXPECT_TRUE(TTaskHelper::WaitForAllEx({slow}, 10000));
    EXPECT_TRUE(slow->finished());
}

TEST(TControllerTasks, EndsWaitingTasksThroughTheStopEventWhileTheUiKeepsRunning)
{
    TControllerTasks::stopEvent().reset();
    std::atomic<bool> endedByEvent{false};
    std::atomic<bool> uiTicked{false};
    std::atomic<bool> sawUiTick{false};
    // An attachment-deletion task waits up to 15 minutes for the stop event.
    TControllerTasks::AddTask(TTask::run([&] { endedByEvent = TControllerTasks::stopEvent().wait(15min); }));
    // This one finishes only if the UI thread keeps servicing its timers during the wait.
    TControllerTasks::AddTask(TTask::run([&] {
        for (int i = 0; i < 1000 && !uiTicked; ++i)
            std::this_thread::sleep_for(10ms);
        sawUiTick = bool(uiTicked);
    }));
    QTimer::singleShot(50, [&] { uiTicked = true; });

    TControllerTasks::EncerrarTasks();
    EXPECT_TRUE(endedByEvent);
    EXPECT_TRUE(sawUiTick);
    EXPECT_EQ(TControllerTasks::count(), 0u);
    TControllerTasks::EncerrarTasks(); // an empty registry returns at once
    EXPECT_EQ(TControllerTasks::count(), 0u);
}

TEST(TControllerTasks, AFailedTaskIsReportedAndTheRegistryKept)
{
    TControllerTasks::EncerrarTasks();
    TControllerTasks::AddTask(TTask::run([] {}));
    TControllerTasks::AddTask(TTask::run([] { throw std::runtime_error("failed"); }));
    EXPECT_THROW(TControllerTasks::EncerrarTasks(), EOperationCancelled);
    EXPECT_EQ(TControllerTasks::count(), 2u);
}
