#include "app/TTask.h"

#include "app/TaskTimer.h"

#include <QThreadPool>

namespace {
// Runs work and ends task the way its outcome says.
template <typename Finish> void runWork(const std::function<void()> &work, Finish finish)
{
    try {
        work();
        finish(TTask::Status::Completed, nullptr);
    } catch (const TTask::OperationCanceled &) {
        finish(TTask::Status::Canceled, nullptr);
    } catch (...) {
        finish(TTask::Status::Exception, std::current_exception());
    }
}
} // namespace

std::shared_ptr<TTask> TTask::run(std::function<void()> work)
{
    // The constructor is private, so make_shared cannot reach it. The copy held by the lambda
    // keeps the task alive even if the caller drops its own.
    std::shared_ptr<TTask> task(new TTask);
    QThreadPool::globalInstance()->start([task, work = std::move(work)] {
        runWork(work, [&](Status s, std::exception_ptr e) { task->finish(s, e); });
    });
    return task;
}

std::shared_ptr<TTask> TTask::afterDelay(std::chrono::milliseconds delay, ManualResetEvent &stop,
                                         std::function<void()> work)
{
    std::shared_ptr<TTask> task(new TTask);
    TaskTimer::instance().schedule(
        TaskTimer::Clock::now() + delay, stop, [task, work = std::move(work)](bool stopped) {
            if (stopped)
                task->finish(Status::Completed, nullptr);
            else
                runWork(work, [&](Status s, std::exception_ptr e) { task->finish(s, e); });
        });
    return task;
}

TTask::Status TTask::status() const
{
    std::lock_guard lock(m_mutex);
    return m_status;
}

std::exception_ptr TTask::error() const
{
    std::lock_guard lock(m_mutex);
    return m_error;
}

int TTask::onCompletion(std::function<void()> callback)
{
    // Checking the status and registering under one lock means that finish cannot slip in between
    // and miss the callback. Handles start at 1, so the 0 returned for a finished task matches no
    // entry.
    std::unique_lock lock(m_mutex);
    if (m_status != Status::Running) {
        lock.unlock();
        callback();
        return 0;
    }
    const int handle = m_nextHandle++;
    m_completions.emplace_back(handle, std::move(callback));
    return handle;
}

void TTask::removeCompletion(int handle)
{
    std::unique_lock lock(m_mutex);
    std::erase_if(m_completions, [handle](const auto &c) { return c.first == handle; });
    // The finishing thread may have taken the callback already; a callback that removes
    // itself must not wait for itself.
    if (m_finishingThread != std::this_thread::get_id())
        m_callbacksDone.wait(lock, [this] { return !m_inCallbacks; });
}

void TTask::finish(Status status, std::exception_ptr error)
{
    std::vector<std::pair<int, std::function<void()>>> callbacks;
    {
        std::lock_guard lock(m_mutex);
        m_status = status;
        m_error = error;
        callbacks.swap(m_completions);
        m_inCallbacks = true;
        m_finishingThread = std::this_thread::get_id();
    }
    // Outside the lock: a callback may ask the task for its status.
    for (auto &c : callbacks) {
        try {
            c.second();
        } catch (...) {
            // One callback's failure must not keep the others (and their waiters) from going on.
        }
    }
    {
        std::lock_guard lock(m_mutex);
        m_inCallbacks = false;
        m_finishingThread = {};
    }
    m_callbacksDone.notify_all();
}
