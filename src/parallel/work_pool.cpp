#include "parallel/work_pool.h"

WorkPool::WorkPool(unsigned threadCount, std::size_t maxPending) : maxPending(maxPending)
{
    for (unsigned thread = 0; thread < threadCount; ++thread)
        threads.emplace_back([this] { work(); });
}

WorkPool::~WorkPool()
{
    wait();
    {
        std::lock_guard lock(mutex);
        stopping = true;
    }
    jobWaiting.notify_all();
    for (std::thread &thread : threads)
        thread.join();
}

void WorkPool::submit(std::function<void()> job)
{
    {
        std::unique_lock lock(mutex);
        roomFreed.wait(lock, [&] { return pending.size() < maxPending; });
        pending.push_back(std::move(job));
    }
    jobWaiting.notify_one();
}

void WorkPool::wait()
{
    std::unique_lock lock(mutex);
    allDone.wait(lock, [&] { return pending.empty() && running == 0; });
}

void WorkPool::work()
{
    std::unique_lock lock(mutex);
    for (;;) {
        jobWaiting.wait(lock, [&] { return stopping || !pending.empty(); });
        if (pending.empty())
            return; // stopping, with nothing left
        std::function<void()> job = std::move(pending.front());
        pending.pop_front();
        ++running;
        lock.unlock();
        roomFreed.notify_one();
        job();
        lock.lock();
        --running;
        if (pending.empty() && running == 0)
            allDone.notify_all();
    }
}
