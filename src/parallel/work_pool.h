#pragma once
// A few threads that run submitted jobs in any order. Submitting waits
// while `maxPending` jobs are still waiting to start, so the submitter can
// hand over resources (open files, buffers) without running out of them.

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

    std::size_t maxPending;
    std::mutex mutex;
    // One condition each, so that every event wakes only a thread that
    // waits for it: a job for a worker, room for the submitter, the end of
    // the work for wait().
    std::condition_variable jobWaiting;
    std::condition_variable roomFreed;
    std::condition_variable allDone;
    std::deque<std::function<void()>> pending;
    std::size_t running = 0;
    bool stopping = false;
    std::vector<std::thread> threads;
};
