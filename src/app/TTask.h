#pragma once

#include <condition_variable>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

// A unit of background work on the thread pool that can be asked how it ended.
class TTask : public std::enable_shared_from_this<TTask>
{
public:
    enum class Status { Running, Completed, Canceled, Exception };

    // Starts work on the global thread pool. Work may throw OperationCanceled to end as
    // cancelled; any other exception ends the task with Status::Exception.
    static std::shared_ptr<TTask> run(std::function<void()> work);

    struct OperationCanceled
    {
    };

    Status status() const;
    bool finished() const { return status() != Status::Running; }
    std::exception_ptr error() const;

    // Called once when the task finishes (at once, on this thread, when it already has).
    // Returns a handle for removeCompletion.
    int onCompletion(std::function<void()> callback);
    void removeCompletion(int handle);

private:
    TTask() = default;
    void finish(Status status, std::exception_ptr error);

    mutable std::mutex m_mutex;
    Status m_status = Status::Running;
    std::exception_ptr m_error;
    std::vector<std::pair<int, std::function<void()>>> m_completions;
    int m_nextHandle = 1;
};

using ITask = std::shared_ptr<TTask>;
