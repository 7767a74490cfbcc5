#include "app/TControllerTasks.h"

#include "app/TTaskHelper.h"

#include <mutex>
#include <vector>

namespace {
std::mutex g_mutex;
std::vector<ITask> g_tasks;
} // namespace

void TControllerTasks::AddTask(const ITask &vTask)
{
    std::lock_guard lock(g_mutex);
    g_tasks.push_back(vTask);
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
    std::lock_guard lock(g_mutex);
    std::erase_if(g_tasks, [&copy](const ITask &t) {
        return std::find(copy.begin(), copy.end(), t) != copy.end();
    });
}
