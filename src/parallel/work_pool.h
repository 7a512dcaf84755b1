#pragma once
// A few threads that run submitted jobs in any order. Submitting waits
// while `maxPending` jobs are still waiting to start, so the submitter can
// hand over resources (open files, buffers) without running out of them.

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

class WorkPool {
public:
    WorkPool(unsigned threads, std::size_t maxPending);
    ~WorkPool(); // waits for every job
    WorkPool(const WorkPool &) = delete;
    WorkPool &operator=(const WorkPool &) = delete;

    void submit(std::function<void()> job);
    // Returns once every job submitted so far has run.
    void wait();

private:
    void work();
    // Spins a while for a job to come, so that jobs submitted one after
    // another find a thread awake instead of waking one each.
    void lookForJob();

    std::size_t maxPending;
    std::mutex mutex;
    // One condition each, so that every event wakes only a thread that
    // waits for it: a job for a worker, room for the submitter, the end of
    // the work for wait().
    std::condition_variable jobWaiting;
    std::condition_variable roomFreed;
    std::condition_variable allDone;
    std::deque<std::function<void()>> pending;
    // Read without the lock: how many jobs wait, and how many threads spin
    // in lookForJob, which submit then need not wake.
    std::atomic<std::size_t> waitingJobs{0};
    std::atomic<unsigned> lookingForJobs{0};
    std::size_t running = 0;
    bool stopping = false;
    std::vector<std::thread> threads;
};
