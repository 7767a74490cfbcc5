/*
 * Runs queued tasks on a fixed set of threads, oldest first. One mutex guards the queue, the stop
 * flag and the busy flags, so shutdown() sees a worker either idle or holding a task. Each
 * thread's function holds a shared_ptr to the pool, which keeps the pool alive until the last
 * thread is done; without shutdown() the threads go on waiting and the pool is not destroyed.
 */
#include "rest/http/WorkerPool.h"

#include <cstdio>

std::shared_ptr<WorkerPool> WorkerPool::create(unsigned threads)
{
    std::shared_ptr<WorkerPool> pool(new WorkerPool);
    try {
        // Held until all threads are stored, so a worker that starts early waits before it touches
        // m_workers. Unwinding releases it before the catch block, where shutdown() locks it
        // again.
        std::lock_guard lock(pool->m_mutex);
        pool->m_workers.resize(threads == 0 ? 1 : threads);
        for (size_t i = 0; i < pool->m_workers.size(); ++i)
            pool->m_workers[i].thread = std::thread([pool, i] { pool->runWorker(i); });
    } catch (...) {
        pool->shutdown(); // ends the threads that did start
        throw;
    }
    return pool;
}

WorkerPool::~WorkerPool()
{
    // Only reached once every thread has let go of the pool, i.e. after shutdown().
    for (auto &worker : m_workers)
        if (worker.thread.joinable() && worker.thread.get_id() != std::this_thread::get_id())
            worker.thread.join();
        else if (worker.thread.joinable())
            worker.thread.detach();
}

bool WorkerPool::post(std::function<void()> task)
{
    {
        std::lock_guard lock(m_mutex);
        if (m_stopping)
            return false;
        m_queue.push_back(std::move(task));
    }
    m_wake.notify_one();
    return true;
}

void WorkerPool::shutdown()
{
    std::deque<std::function<void()>> dropped;
    std::vector<std::thread> idle;
    {
        std::lock_guard lock(m_mutex);
        if (m_stopping)
            return;
        m_stopping = true;
        dropped.swap(m_queue);
        for (auto &worker : m_workers) {
            if (worker.busy)
                worker.thread.detach();
            else
                idle.push_back(std::move(worker.thread));
        }
    }
    m_wake.notify_all();
    // Joined without the mutex: a waking worker needs it to see m_stopping and return.
    for (auto &thread : idle)
        if (thread.joinable())
            thread.join();
    // Queued tasks are destroyed here, outside the lock.
}

void WorkerPool::runWorker(size_t index)
{
    for (;;) {
        std::function<void()> task;
        {
            std::unique_lock lock(m_mutex);
            m_wake.wait(lock, [&] { return m_stopping || !m_queue.empty(); });
            if (m_stopping)
                return;
            task = std::move(m_queue.front());
            m_queue.pop_front();
            // Set under the same lock that took the task; otherwise shutdown() could take this
            // worker for idle and join it in mid-task.
            m_workers[index].busy = true;
        }
        try {
            task();
        } catch (...) {
            // Tasks catch their own errors; this keeps a fault from ending the process.
            std::fputs("REST worker: task ended with an exception\n", stderr);
        }
        // Frees the task's captures while busy is still set and the mutex is free, so their
        // destructors may take long or call post().
        task = nullptr;
        std::lock_guard lock(m_mutex);
        m_workers[index].busy = false;
    }
}
