#pragma once
// Large arrays whose items start uninitialised, to be first written on all
// threads. The first write to each page of fresh memory faults it in, and a
// std::vector zeroes its items on the one thread that makes it: 32 MB cost
// about 20 ms there, against 3 ms spread over fifteen threads.

#include "parallel/parallel.h"
#include "parallel/range_work.h"

#include <algorithm>
#include <cstddef>
#include <memory>
#include <type_traits>
#include <utility>
#include <vector>

// Leaves an item made without arguments uninitialised, for the caller to write.
template <typename T>
struct UninitializedItemAllocator : std::allocator<T> {
    template <typename U>
    struct rebind {
        using other = UninitializedItemAllocator<U>;
    };

    UninitializedItemAllocator() = default;
    template <typename U>
    UninitializedItemAllocator(const UninitializedItemAllocator<U> &) noexcept
    {
    }

    template <typename U>
    void construct(U *) noexcept
    {
    }
    template <typename U, typename... Arguments>
    void construct(U *at, Arguments &&...arguments)
    {
        std::construct_at(at, std::forward<Arguments>(arguments)...);
    }
};

// Items that resize() or the constructor from a count add are left
// uninitialised: each must be written before it is read.
template <typename T>
using UninitializedVector = std::vector<T, UninitializedItemAllocator<T>>;

// `count` items, item i made from make(i), in ranges on `threads` threads.
template <typename T, typename Make>
UninitializedVector<T> makeVectorOnThreads(std::size_t count, unsigned threads, const Make &make)
{
    static_assert(std::is_trivially_destructible_v<T>, "items are left unmade until the ranges make them");
    UninitializedVector<T> items(count);
    forEachRange(count, threads, std::max<std::size_t>(1, bytesWorthAThread / sizeof(T)),
                 [&](std::size_t begin, std::size_t end) {
                     for (std::size_t item = begin; item < end; ++item)
                         std::construct_at(items.data() + item, make(item));
                 });
    return items;
}
