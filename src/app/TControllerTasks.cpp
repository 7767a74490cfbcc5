#include "app/TControllerTasks.h"

#include "app/TTaskHelper.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <mutex>
#include <unordered_set>
#include <utility>
#include <vector>

namespace {
std::mutex g_mutex;
std::vector<ITask> g_tasks;
// Pruning runs when the registry reaches this size, which then becomes twice what is left:
// each task is looked at a bounded number of times however many arrive.
constexpr std::size_t kMinPruneSize = 64;
std::size_t g_pruneAt = kMinPruneSize;

// Drops finished tasks, except the first failed and the first cancelled one: they carry the
// error EncerrarTasks must still raise.
void prune()
{
    bool keptFailed = false, keptCanceled = false;
    std::erase_if(g_tasks, [&](const ITask &task) {
        switch (task->status()) {
        case TTask::Status::Running:
            return false;
        case TTask::Status::Exception:
            return std::exchange(keptFailed, true);
        case TTask::Status::Canceled:
            return std::exchange(keptCanceled, true);
        case TTask::Status::Completed:
            break;
        }
        return true;
    });
    g_pruneAt = std::max(kMinPruneSize, 2 * g_tasks.size());
}

void deletePath(const QString &path)
{
    const QFileInfo info(path);
    if (info.isDir() && !info.isSymLink())
        QDir(path).removeRecursively();
    else
        QFile::remove(path);
}
} // namespace

void TControllerTasks::AddTask(const ITask &vTask)
{
    std::lock_guard lock(g_mutex);
    if (g_tasks.size() >= g_pruneAt)
        prune();
    g_tasks.push_back(vTask);
}

ITask TControllerTasks::ScheduleDeletion(const QString &path, std::chrono::milliseconds delay)
{
    ITask task = TTask::afterDelay(delay, stopEvent(), [path] { deletePath(path); });
    AddTask(task);
    return task;
}

ManualResetEvent &TControllerTasks::stopEvent()
{
    static ManualResetEvent event;
    return event;
}

std::size_t TControllerTasks::count()
{
    std::lock_guard lock(g_mutex);
    return g_tasks.size();
}

void TControllerTasks::EncerrarTasks()
{
    stopEvent().set();
    std::vector<ITask> copy;
    {
        std::lock_guard lock(g_mutex);
        copy = g_tasks;
    }
    // Waiting on a copy keeps requests that add tasks from blocking meanwhile.
    TTaskHelper::WaitForAllEx(copy, 4294967295LL);
    const std::unordered_set<const TTask *> waited = [&] {
        std::unordered_set<const TTask *> set;
        for (const ITask &task : copy)
            set.insert(task.get());
        return set;
    }();
    std::lock_guard lock(g_mutex);
    std::erase_if(g_tasks, [&waited](const ITask &t) { return waited.count(t.get()) != 0; });
    g_pruneAt = std::max(kMinPruneSize, 2 * g_tasks.size());
}
