#pragma once
// Work done on several threads and taken in order: item i is made by
// make(i) on any thread, and take(i, result) sees the results one by one in
// the order of i, on the calling thread. At most `window` results are made
// ahead of the one taken last, so memory stays bounded however many items
// there are. With one thread everything runs on the caller, in order.

#include <algorithm>
#include <atomic>
#include <cstddef>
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
    // Item i goes to slot i % window, and is made only once the item that
    // had that slot before it has been taken. The threads meet on atomics
    // alone: the taker waits on the slot it needs, a maker on the count
    // taken, so no one is woken for another's result.
    struct Slot {
        std::optional<Result> result;
        std::atomic<std::size_t> item{std::size_t(-1)};
    };
    std::vector<Slot> cells(window);
    std::atomic<std::size_t> nextToMake{0};
    std::atomic<std::size_t> taken{0};
    std::atomic<bool> stopped{false};

    const auto work = [&] {
        for (;;) {
            const std::size_t item = nextToMake.fetch_add(1, std::memory_order_relaxed);
            if (item >= count)
                return;
            for (std::size_t done = taken.load(std::memory_order_acquire); item >= done + window;
                 done = taken.load(std::memory_order_acquire))
                taken.wait(done, std::memory_order_acquire);
            if (stopped.load(std::memory_order_acquire))
                return;
            Slot &slot = cells[item % window];
            slot.result.emplace(make(item));
            slot.item.store(item, std::memory_order_release);
            slot.item.notify_one();
        }
    };
    std::vector<std::thread> workers;
    const unsigned workerCount = unsigned(std::min<std::size_t>(threads, count));
    for (unsigned worker = 0; worker < workerCount; ++worker)
        workers.emplace_back(work);

    bool allTaken = true;
    for (std::size_t item = 0; item < count; ++item) {
        Slot &slot = cells[item % window];
        for (std::size_t ready = slot.item.load(std::memory_order_acquire); ready != item;
             ready = slot.item.load(std::memory_order_acquire))
            slot.item.wait(ready, std::memory_order_acquire);
        Result result = std::move(*slot.result);
        slot.result.reset();
        allTaken = take(item, std::move(result));
        if (!allTaken) {
            stopped.store(true, std::memory_order_release);
            // Frees every maker that waits for room, so that it sees the stop.
            taken.store(count + window, std::memory_order_release);
            taken.notify_all();
            break;
        }
        taken.store(item + 1, std::memory_order_release);
        taken.notify_all();
    }
    for (std::thread &worker : workers)
        worker.join();
    return allTaken;
}
