#pragma once

#include "app/ManualResetEvent.h"

#include <chrono>
#include <condition_variable>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

// A unit of background work on the thread pool that can be asked how it ended.
class TTask : public std::enable_shared_from_this<TTask>
{
public:
    enum class Status { Running, Completed, Canceled, Exception };

    // Starts work on the global thread pool. Work may throw OperationCanceled to end as
    // cancelled; any other exception ends the task with Status::Exception.
    static std::shared_ptr<TTask> run(std::function<void()> work);

    // A task that waits for delay, or until stop is set, without a thread of its own (one
    // shared waiter serves every such task). At the end of the delay work runs on the waiter's
    // thread (keep it short) and the task ends like one started by run(); when stop is set
    // first the task completes at once without running work. stop must outlive the task.
    static std::shared_ptr<TTask> afterDelay(std::chrono::milliseconds delay,
                                             ManualResetEvent &stop, std::function<void()> work);

    struct OperationCanceled
    {
    };

    Status status() const;
    bool finished() const { return status() != Status::Running; }
    std::exception_ptr error() const;

    // Called once when the task finishes (at once, on this thread, when it already has).
    // Keep it short and never let it wait for a thread that may remove it (see below).
    // Returns a handle for removeCompletion.
    int onCompletion(std::function<void()> callback);
    // Once this returns, the callback of handle is not running and never will: when the task
    // is finishing on another thread, this waits until its completion callbacks have run, so a
    // waiter may free what its callback touches.
    void removeCompletion(int handle);

private:
    TTask() = default;
    void finish(Status status, std::exception_ptr error);

    mutable std::mutex m_mutex;
    Status m_status = Status::Running;
    std::exception_ptr m_error;
    std::vector<std::pair<int, std::function<void()>>> m_completions;
    int m_nextHandle = 1;
    std::condition_variable m_callbacksDone;
    bool m_inCallbacks = false;
    std::thread::id m_finishingThread; // runs the callbacks while m_inCallbacks
};

using ITask = std::shared_ptr<TTask>;
