#include "app/TTask.h"

#include <QThreadPool>

std::shared_ptr<TTask> TTask::run(std::function<void()> work)
{
    std::shared_ptr<TTask> task(new TTask);
    QThreadPool::globalInstance()->start([task, work = std::move(work)] {
        try {
            work();
            task->finish(Status::Completed, nullptr);
        } catch (const OperationCanceled &) {
            task->finish(Status::Canceled, nullptr);
        } catch (...) {
            task->finish(Status::Exception, std::current_exception());
        }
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
    std::lock_guard lock(m_mutex);
    std::erase_if(m_completions, [handle](const auto &c) { return c.first == handle; });
}

void TTask::finish(Status status, std::exception_ptr error)
{
    std::vector<std::pair<int, std::function<void()>>> callbacks;
    {
        std::lock_guard lock(m_mutex);
        m_status = status;
        m_error = error;
        callbacks.swap(m_completions);
    }
    for (auto &c : callbacks)
        c.second();
}
