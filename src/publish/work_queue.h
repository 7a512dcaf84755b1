#pragma once
// Work items of uneven size shared out on several threads: each thread takes
// the next item not yet taken, so a few large ones do not hold up the rest.

#include "parallel/range_work.h"

#include <atomic>
#include <cstddef>

// Calls work(index) once for each index from 0 to `count`, in no set order.
// Many small items are taken a run at a time, so that the threads do not
// spend their time on the shared counter.
template <typename Work>
void forEachItem(std::size_t count, unsigned threads, const Work &work)
{
    if (count == 0)
        return;
    const std::size_t parts = std::min<std::size_t>(count, std::max(threads, 1u));
    const std::size_t run = std::max<std::size_t>(1, count / (parts * 64));
    std::atomic<std::size_t> next{0};
    runParts(parts, [&](std::size_t) {
        for (std::size_t begin = next.fetch_add(run, std::memory_order_relaxed); begin < count;
             begin = next.fetch_add(run, std::memory_order_relaxed)) {
            for (std::size_t index = begin; index < std::min(begin + run, count); ++index)
                work(index);
        }
    });
}
