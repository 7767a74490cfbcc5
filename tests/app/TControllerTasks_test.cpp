#include "app/TControllerTasks.h"
#include "app/TTaskHelper.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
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
    TControllerTasks::AddTask(
        TTask::run([&] { endedByEvent = TControllerTasks::stopEvent().wait(15min); }));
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

namespace {
int threadCount()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("Threads:"))
            return line.mid(8).trimmed().toInt();
    return -1;
}

// Ends whatever earlier tests left and lets new tasks wait on the stop event again.
void freshRegistry()
{
    try {
        TControllerTasks::EncerrarTasks();
    } catch (const EOperationCancelled &) {
        // a failed task of an earlier test stays registered; the bounds below allow for it
    }
    TControllerTasks::stopEvent().reset();
}

bool waitUntil(const std::function<bool()> &done, std::chrono::milliseconds limit)
{
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(5ms);
    }
    return true;
}
} // namespace

TEST(TControllerTasks, StaysBoundedUnderManyShortTasksAndKeepsWhatStillMatters)
{
    freshRegistry();
    const std::size_t before = TControllerTasks::count();
    // Still running through the whole run: must never be dropped.
    ManualResetEvent release;
    std::atomic<int> released{0};
    for (int i = 0; i < 10; ++i)
        TControllerTasks::AddTask(TTask::afterDelay(1h, release, [&] { ++released; }));
    // Finished long ago by the end: its error must still be reported.
    TControllerTasks::AddTask(finishedTask([] { throw std::runtime_error("early failure"); }));

    constexpr int kTasks = 100000, kBatch = 1000;
    std::size_t largest = 0;
    ITask last;
    for (int i = 1; i <= kTasks; ++i) {
        last = TTask::run([] {});
        TControllerTasks::AddTask(last);
        largest = std::max(largest, TControllerTasks::count());
        if (i % kBatch == 0)
            ASSERT_TRUE(waitUntil([&] { return last->finished(); }, 30s));
    }
    // At most a few batches of live tasks, never the 100,000 that passed through.
    EXPECT_LE(largest, before + 4 * kBatch) << "registry grew to " << largest;
    EXPECT_GE(TControllerTasks::count(), 11u);

    release.set();
    try {
        TControllerTasks::EncerrarTasks();
        ADD_FAILURE() << "the early failure was forgotten";
    } catch (const EOperationCancelled &e) {
        EXPECT_STREQ(e.what(), "One Or More Tasks HasExceptions");
    }
    // Ended by their own event before their time: their work never ran.
    EXPECT_EQ(released.load(), 0);
    TControllerTasks::stopEvent().reset();
}

TEST(TControllerTasks, ScheduledDeletionRemovesThePathWhenItsTimeHasCome)
{
    freshRegistry();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString file = dir.filePath("anexo.pdf");
    const QString folder = dir.filePath("pasta");
    const QString outside = dir.filePath("fora");
    const QString link = dir.filePath("atalho");
    QDir().mkpath(folder + "/sub");
    QDir().mkpath(outside);
    for (const QString &path : {file, folder + "/sub/a.txt", outside + "/keep.txt"}) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("x");
    }
    ASSERT_TRUE(QFile::link(outside, link));

    struct Case
    {
        QString path;
        QString survivor; // must still exist afterwards; empty for none
    };
    const std::vector<Case> cases{
        {file, {}},
        {folder, {}},
        {link, outside + "/keep.txt"}, // the link goes, never what it points at
        {dir.filePath("never-existed"), {}},
    };
    std::vector<ITask> tasks;
    for (const Case &c : cases)
        tasks.push_back(TControllerTasks::ScheduleDeletion(c.path, 2s));
    // Not before its time.
    EXPECT_TRUE(QFileInfo::exists(file));
    for (std::size_t i = 0; i < cases.size(); ++i) {
        ASSERT_TRUE(waitUntil([&] { return tasks[i]->finished(); }, 30s));
        EXPECT_EQ(tasks[i]->status(), TTask::Status::Completed);
        EXPECT_FALSE(QFileInfo(cases[i].path).exists() || QFileInfo(cases[i].path).isSymLink())
            << cases[i].path.toStdString();
        if (!cases[i].survivor.isEmpty())
            EXPECT_TRUE(QFileInfo::exists(cases[i].survivor));
    }
}

TEST(TControllerTasks, PendingDeletionsHoldNoThreadAndEndKeepingTheirFilesWhenTasksEnd)
{
    freshRegistry();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // The shared waiter exists once the first deletion is pending.
    TControllerTasks::ScheduleDeletion(dir.filePath("warm-up"), 1ms);
    const int threadsBefore = threadCount();
    constexpr int kPending = 500;
    std::vector<ITask> tasks;
    for (int i = 0; i < kPending; ++i) {
        const QString path = dir.filePath(QString::number(i));
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        tasks.push_back(TControllerTasks::ScheduleDeletion(path));
    }
    EXPECT_LE(threadCount(), threadsBefore + 1) << "a pending deletion holds a thread";
    EXPECT_TRUE(
        std::none_of(tasks.begin(), tasks.end(), [](const ITask &t) { return t->finished(); }));

    const auto start = std::chrono::steady_clock::now();
    try {
        TControllerTasks::EncerrarTasks();
    } catch (const EOperationCancelled &) {
        // raised after the wait, for a failed task an earlier test left registered
    }
    EXPECT_LT(std::chrono::steady_clock::now() - start, 30s);
    for (int i = 0; i < kPending; ++i) {
        EXPECT_EQ(tasks[i]->status(), TTask::Status::Completed);
        EXPECT_TRUE(QFileInfo::exists(dir.filePath(QString::number(i)))) << i;
    }
    // Once the tasks were ended, a new deletion ends at once as well, keeping its file.
    const ITask late = TControllerTasks::ScheduleDeletion(dir.filePath("0"), 1h);
    EXPECT_TRUE(waitUntil([&] { return late->finished(); }, 30s));
    EXPECT_TRUE(QFileInfo::exists(dir.filePath("0")));
    TControllerTasks::stopEvent().reset();
}
