#pragma once
// Work on several threads: parts run at once, or work over [0, count) split
// into contiguous ranges, one a thread, the calling thread doing the first.
// No range is shorter than `shortest`, so small inputs stay on the caller
// and start no thread.

#include "parallel/part_team.h"

#include <algorithm>
#include <cstddef>
#include <functional>
#include <thread>
#include <vector>

inline std::size_t rangeCount(std::size_t count, unsigned threads, std::size_t shortest)
{
    return std::clamp<std::size_t>(count / std::max<std::size_t>(shortest, 1), 1, std::max(threads, 1u));
}

// Where range `part` of `parts` begins; part `parts` is the end.
inline std::size_t rangeBoundary(std::size_t count, std::size_t parts, std::size_t part)
{
    return count / parts * part + count % parts * part / parts;
}

// Calls work(part) for each part from 0 to `parts`, on the kept threads
// where they are free, or each on a thread of its own, the calling thread
// doing part 0, and returns when all are done. The parts must not wait for
// one another.
template <typename Work>
void runParts(std::size_t parts, const Work &work)
{
    if (parts <= 1) {
        if (parts == 1)
            work(std::size_t(0));
        return;
    }
    if (runPartsOnKeptThreads(parts, std::function<void(std::size_t)>(std::cref(work))))
        return;
    std::vector<std::thread> helpers;
    helpers.reserve(parts - 1);
    for (std::size_t part = 1; part < parts; ++part)
        helpers.emplace_back([&work, part] { work(part); });
    work(std::size_t(0));
    for (std::thread &helper : helpers)
        helper.join();
}

// Calls work(begin, end) once for each range, the ranges in no set order.
template <typename Work>
void forEachRange(std::size_t count, unsigned threads, std::size_t shortest, const Work &work)
{
    if (count == 0)
        return;
    const std::size_t parts = rangeCount(count, threads, shortest);
    runParts(parts, [&](std::size_t part) {
        work(rangeBoundary(count, parts, part), rangeBoundary(count, parts, part + 1));
    });
}
