#pragma once
// Work over [0, count) split into contiguous ranges, one a thread, the
// calling thread doing the first. No range is shorter than `shortest`, so
// small inputs stay on the caller and start no thread.

#include <algorithm>
#include <cstddef>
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

// Calls work(begin, end) once for each range, the ranges in no set order.
template <typename Work>
void forEachRange(std::size_t count, unsigned threads, std::size_t shortest, const Work &work)
{
    if (count == 0)
        return;
    const std::size_t parts = rangeCount(count, threads, shortest);
    std::vector<std::thread> helpers;
    helpers.reserve(parts - 1);
    for (std::size_t part = 1; part < parts; ++part)
        helpers.emplace_back([&work, count, parts, part] {
            work(rangeBoundary(count, parts, part), rangeBoundary(count, parts, part + 1));
        });
    work(0, rangeBoundary(count, parts, 1));
    for (std::thread &helper : helpers)
        helper.join();
}
