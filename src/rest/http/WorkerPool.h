#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

// Threads that run request handlers, apart from the I/O threads: a handler may block while
// the UI thread works for it, and that must never stall reading and writing.
class WorkerPool : public std::enable_shared_from_this<WorkerPool>
{
public:
    static std::shared_ptr<WorkerPool> create(unsigned threads);
    ~WorkerPool();

    // Queues a task; false once the pool is shut down.
    bool post(std::function<void()> task);
    // Drops queued tasks and ends the threads. Idle threads are joined; a thread still inside a
    // task is left to finish it on its own (it may be waiting for the caller's thread, so
    // waiting for it here could deadlock).
    void shutdown();

private:
    struct Worker
    {
        std::thread thread;
        bool busy = false;
    };

    WorkerPool() = default;
    void runWorker(size_t index);

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<std::function<void()>> m_queue;
    std::vector<Worker> m_workers;
    bool m_stopping = false;
};
