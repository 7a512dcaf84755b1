#pragma once
// Work done on several threads and taken in order: item i is made by
// make(i) on any thread, and take(i, result) sees the results one by one in
// the order of i, on the calling thread. At most `window` results are made
// ahead of the one taken last, so memory stays bounded however many items
// there are. With one thread everything runs on the caller, in order.

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <thread>
#include <vector>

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
    // alone, each waiting on the one it needs: the taker on the slot of the
    // next result, a maker on the slot it is to fill, so that taking a
    // result wakes at most the one maker waiting for that slot.
    //
    // The atomics hold the items' numbers modulo 2^32: waiting on a 32-bit
    // atomic wakes the threads waiting on that very atomic, where a wider
    // one would wake every waiter sharing its proxy (libstdc++). The numbers
    // compared in a slot lie one window apart at most, so they stay apart.
    struct Slot {
        std::optional<Result> result;
        // The item whose result the slot holds, once it is made.
        std::atomic<std::uint32_t> madeItem{std::uint32_t(-1)};
        // The item that may be made into the slot next.
        std::atomic<std::uint32_t> freeFor{0};
    };
    const auto numberOf = [](std::size_t item) { return static_cast<std::uint32_t>(item); };
    std::vector<Slot> cells(window);
    for (std::size_t slot = 0; slot < window; ++slot)
        cells[slot].freeFor.store(numberOf(slot), std::memory_order_relaxed);
    std::atomic<std::size_t> nextToMake{0};
    std::atomic<bool> stopped{false};

    const auto work = [&] {
        for (;;) {
            const std::size_t item = nextToMake.fetch_add(1, std::memory_order_relaxed);
            if (item >= count)
                return;
            Slot &slot = cells[item % window];
            for (std::uint32_t freeFor = slot.freeFor.load(std::memory_order_acquire); freeFor != numberOf(item);
                 freeFor = slot.freeFor.load(std::memory_order_acquire)) {
                if (stopped.load(std::memory_order_acquire))
                    return;
                slot.freeFor.wait(freeFor, std::memory_order_acquire);
            }
            if (stopped.load(std::memory_order_acquire))
                return;
            slot.result.emplace(make(item));
            slot.madeItem.store(numberOf(item), std::memory_order_release);
            slot.madeItem.notify_one();
        }
    };
    std::vector<std::thread> workers;
    const unsigned workerCount = unsigned(std::min<std::size_t>(threads, count));
    for (unsigned worker = 0; worker < workerCount; ++worker)
        workers.emplace_back(work);

    bool allTaken = true;
    for (std::size_t item = 0; item < count; ++item) {
        Slot &slot = cells[item % window];
        for (std::uint32_t made = slot.madeItem.load(std::memory_order_acquire); made != numberOf(item);
             made = slot.madeItem.load(std::memory_order_acquire))
            slot.madeItem.wait(made, std::memory_order_acquire);
        Result result = std::move(*slot.result);
        slot.result.reset();
        allTaken = take(item, std::move(result));
        if (!allTaken) {
            stopped.store(true, std::memory_order_release);
            // Frees every maker that waits for room, so that it sees the stop:
            // only this thread stores freeFor, and any other value wakes them.
            for (Slot &cell : cells) {
                cell.freeFor.store(cell.freeFor.load(std::memory_order_relaxed) + 1, std::memory_order_release);
                cell.freeFor.notify_all();
            }
            break;
        }
        slot.freeFor.store(numberOf(item + window), std::memory_order_release);
        slot.freeFor.notify_one();
    }
    for (std::thread &worker : workers)
        worker.join();
    return allTaken;
}
