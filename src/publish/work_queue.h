#pragma once
// Work items of uneven size shared out on several threads: each thread takes
// the next item not yet taken, so a few large ones do not hold up the rest.

#include "parallel/range_work.h"

#include <atomic>
#include <cstddef>

// Calls work(index) once for each index from 0 to `count`, in no set order.
template <typename Work>
void forEachItem(std::size_t count, unsigned threads, const Work &work)
{
    if (count == 0)
        return;
    std::atomic<std::size_t> next{0};
    runParts(std::min<std::size_t>(count, std::max(threads, 1u)), [&](std::size_t) {
        for (std::size_t index = next.fetch_add(1, std::memory_order_relaxed); index < count;
             index = next.fetch_add(1, std::memory_order_relaxed))
            work(index);
    });
}
