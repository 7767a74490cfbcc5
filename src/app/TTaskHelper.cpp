#include "app/TTaskHelper.h"

#include "app/ManualResetEvent.h"
#include "util/UiThread.h"

#include <QCoreApplication>
#include <algorithm>
#include <chrono>
#include <memory>

namespace {
struct Marks
{
    bool exception = false;
    bool canceled = false;

    void note(const TTask &task)
    {
        switch (task.status()) {
        case TTask::Status::Exception:
            exception = true;
            break;
        case TTask::Status::Canceled:
            canceled = true;
            break;
        default:
            break;
        }
    }
};

// The event is shared with the completion callback, so a callback that fires late (after the
// wait gave up on its task) still sets a live event; removeCompletion also waits for it.
void waitOne(TTask &task, const std::shared_ptr<ManualResetEvent> &event, int64_t timeoutMs,
             const std::chrono::steady_clock::time_point &start)
{
    using namespace std::chrono;
    const bool onUi = UiThread::isCurrent();
    auto elapsed = [&] { return duration_cast<milliseconds>(steady_clock::now() - start).count(); };
    const int handle = task.onCompletion([event] { event->set(); });
    // Re-checked after every wake: the event says only that some callback ran.
    while (!task.finished() && elapsed() <= timeoutMs) {
        const int64_t remaining = std::max<int64_t>(0, timeoutMs - elapsed());
        // On the UI thread pending events are serviced between short waits.
        const int64_t slice = onUi ? std::min<int64_t>(remaining, 10) : remaining;
        if (event->wait(milliseconds(std::min<int64_t>(slice, INT32_MAX))) && task.finished())
            break;
        if (onUi)
            QCoreApplication::processEvents();
    }
    task.removeCompletion(handle);
}
} // namespace

bool TTaskHelper::WaitForAllEx(const std::vector<ITask> &tasks, int64_t timeoutMs)
{
    const auto start = std::chrono::steady_clock::now();
    bool result = true;
    Marks marks;
    std::vector<ITask> pending;
    for (const ITask &task : tasks) {
        if (!task)
            throw std::invalid_argument("Wait Nil Task");
        if (task->finished())
            marks.note(*task);
        else
            pending.push_back(task);
    }
    try {
        for (const ITask &task : pending) {
            // A fresh event per task: nothing set for an earlier task can wake this wait.
            const auto event = std::make_shared<ManualResetEvent>();
            const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(
                std::chrono::steady_clock::now() - start);
            if (elapsed.count() > timeoutMs)
                break;
            waitOne(*task, event, timeoutMs, start);
            if (task->finished())
                marks.note(*task);
        }
    } catch (...) {
        result = false;
    }
    if (marks.exception)
        throw EOperationCancelled("One Or More Tasks HasExceptions");
    if (marks.canceled)
        throw EOperationCancelled("One Or More Tasks Canceled");
    return result;
}
