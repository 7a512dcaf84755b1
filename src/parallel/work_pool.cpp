/*
 * Runs queued jobs on a fixed set of threads. submit() adds to the back of a bounded queue; each
 * worker spins briefly, then sleeps, until it can take a job from the front. The queue, the
 * running count and the stop flag change only under the mutex.
 */
#include "parallel/work_pool.h"

#include "parallel/parallel.h"
#include "parallel/spin_pause.h"

WorkPool::WorkPool(unsigned threadCount, std::size_t maxPending) : maxPending(maxPending)
{
    for (unsigned thread = 0; thread < threadCount; ++thread)
        threads.emplace_back([this] { work(); });
}

WorkPool::~WorkPool()
{
    wait();
    {
        // Set under the lock, so that a worker about to sleep cannot miss both the flag and the
        // notification.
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
        waitingJobs.store(pending.size(), std::memory_order_release);
    }
    // A thread that still spins takes the job: it stops spinning before it
    // takes the lock to wait, and then sees the job.
    if (lookingForJobs.load() == 0)
        jobWaiting.notify_one();
}

void WorkPool::wait()
{
    // A job must not call this: its own count in `running` would keep it waiting.
    std::unique_lock lock(mutex);
    allDone.wait(lock, [&] { return pending.empty() && running == 0; });
}

void WorkPool::lookForJob()
{
    lookingForJobs.fetch_add(1);
    for (int spin = 0; spin < poolThreadSpins && waitingJobs.load(std::memory_order_acquire) == 0; ++spin)
        pauseBriefly();
    lookingForJobs.fetch_sub(1);
}

void WorkPool::work()
{
    for (;;) {
        lookForJob();
        std::unique_lock lock(mutex);
        jobWaiting.wait(lock, [&] { return stopping || !pending.empty(); });
        if (pending.empty())
            return; // stopping, with nothing left
        std::function<void()> job = std::move(pending.front());
        pending.pop_front();
        waitingJobs.store(pending.size(), std::memory_order_relaxed);
        // Counted under the same lock as the pop, so wait() cannot find the queue empty and
        // nothing running while a job is in hand.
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
