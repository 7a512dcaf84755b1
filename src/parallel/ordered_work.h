#pragma once
// Work done on several threads and taken in order: item i is made by
// make(i) on any thread, and take(i, result) sees the results one by one in
// the order of i, on the calling thread. At most `window` results are made
// ahead of the one taken last, so memory stays bounded however many items
// there are. With one thread everything runs on the caller, in order.

#include <algorithm>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

// The threads the machine gives this process: the processors it may run on.
unsigned availableThreads();

template <typename Result, typename Make, typename Take>
bool doInOrder(std::size_t count, unsigned threads, std::size_t window, Make make, Take take)
{
    if (threads <= 1 || count <= 1) {
        for (std::size_t item = 0; item < count; ++item)
            if (!take(item, make(item)))
                return false;
        return true;
    }
    window = std::max<std::size_t>(window, threads);
    std::vector<std::optional<Result>> made(window);
    std::mutex mutex;
    std::condition_variable changed;
    std::size_t nextToMake = 0;
    std::size_t nextToTake = 0;
    bool stopped = false;

    const auto work = [&] {
        std::unique_lock lock(mutex);
        for (;;) {
            changed.wait(lock, [&] { return stopped || nextToMake >= count || nextToMake < nextToTake + window; });
            if (stopped || nextToMake >= count)
                return;
            const std::size_t item = nextToMake++;
            lock.unlock();
            Result result = make(item);
            lock.lock();
            made[item % window] = std::move(result);
            changed.notify_all();
        }
    };
    std::vector<std::thread> workers;
    const unsigned workerCount = unsigned(std::min<std::size_t>(threads, count));
    for (unsigned worker = 0; worker < workerCount; ++worker)
        workers.emplace_back(work);

    bool taken = true;
    for (std::size_t item = 0; item < count && taken; ++item) {
        std::unique_lock lock(mutex);
        std::optional<Result> &slot = made[item % window];
        changed.wait(lock, [&] { return slot.has_value(); });
        Result result = std::move(*slot);
        slot.reset();
        ++nextToTake;
        changed.notify_all();
        lock.unlock();
        taken = take(item, std::move(result));
    }
    {
        std::lock_guard lock(mutex);
        stopped = true;
    }
    changed.notify_all();
    for (std::thread &worker : workers)
        worker.join();
    return taken;
}
