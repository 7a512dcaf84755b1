#pragma once
// An array filled in the order of [0, size) on several threads, a run of it
// on each: count(begin, end) says how many entries a run gives, sized(all)
// is told the sum, then fill(begin, end, at) writes a run's entries from
// `at`, the sum of the runs before it. Runs are no shorter than `shortest`.

#include "parallel/range_work.h"

#include <cstddef>
#include <vector>

template <typename Count, typename Sized, typename Fill>
void fillInOrder(std::size_t size, unsigned threads, std::size_t shortest, const Count &count, const Sized &sized,
                 const Fill &fill)
{
    const std::size_t runs = rangeCount(size, threads, shortest);
    std::vector<std::size_t> starts(runs + 1, 0);
    runParts(runs, [&](std::size_t run) {
        starts[run + 1] = count(rangeBoundary(size, runs, run), rangeBoundary(size, runs, run + 1));
    });
    for (std::size_t run = 0; run < runs; ++run)
        starts[run + 1] += starts[run];
    sized(starts[runs]);
    runParts(runs, [&](std::size_t run) {
        fill(rangeBoundary(size, runs, run), rangeBoundary(size, runs, run + 1), starts[run]);
    });
}
