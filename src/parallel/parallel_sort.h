#pragma once
// Sorts on several threads, a merge sort: contiguous ranges sorted at once,
// then merged in rounds, each round's merges cut into pieces so that every
// thread has one (where a cut falls in each run is a binary search along
// the merge path). Equivalent items may end in another order than std::sort leaves
// them in; with one thread it is std::sort.

#include "parallel/range_work.h"
#include "parallel/uninitialized_vector.h"

#include <algorithm>
#include <cstddef>
#include <span>
#include <type_traits>
#include <vector>

namespace parallelSortDetail {

// How many of the first `taken` items of the merge of `a` and `b` come from
// `a`, when equivalent items would come from `a` first.
template <typename Item, typename Less>
std::size_t takenFromFirst(const Item *a, std::size_t aSize, const Item *b, std::size_t bSize, std::size_t taken,
                           const Less &less)
{
    std::size_t low = taken > bSize ? taken - bSize : 0;
    std::size_t high = std::min(taken, aSize);
    while (low < high) {
        const std::size_t middle = low + (high - low) / 2;
        if (less(b[taken - middle - 1], a[middle]))
            high = middle;
        else
            low = middle + 1;
    }
    return low;
}

// A piece of one merge: the items from aBegin to aEnd and from bBegin to
// bEnd, merged into the other buffer from `out` on.
struct Piece {
    std::size_t aBegin, aEnd, bBegin, bEnd, out;
};

}

template <typename Item, typename Less>
void parallelSort(std::span<Item> items, const Less &less, unsigned threads, std::size_t shortest)
{
    using namespace parallelSortDetail;
    const std::size_t count = items.size();
    const std::size_t parts = rangeCount(count, threads, shortest);
    if (parts <= 1) {
        std::sort(items.begin(), items.end(), less);
        return;
    }
    forEachRange(count, unsigned(parts), 1, [&](std::size_t begin, std::size_t end) {
        std::sort(items.begin() + begin, items.begin() + end, less);
    });
    // The runs forEachRange sorted.
    std::vector<std::size_t> runEnds;
    for (std::size_t part = 1; part <= parts; ++part)
        runEnds.push_back(rangeBoundary(count, parts, part));

    // Every item of the buffer is written by a merge before it is read: left
    // unmade, its pages are first touched by the merges on every thread and
    // not zeroed on this one.
    using Buffer = std::conditional_t<std::is_trivially_copyable_v<Item>, UninitializedVector<Item>, std::vector<Item>>;
    Buffer buffer(count);
    Item *from = items.data();
    Item *to = buffer.data();
    while (runEnds.size() > 1) {
        std::vector<Piece> pieces;
        std::vector<std::size_t> mergedEnds;
        std::size_t begin = 0;
        for (std::size_t run = 0; run < runEnds.size(); run += 2) {
            const std::size_t middle = runEnds[run];
            const std::size_t end = run + 1 < runEnds.size() ? runEnds[run + 1] : middle;
            mergedEnds.push_back(end);
            // Pieces in proportion to the merge's share of all the items.
            const std::size_t cuts = std::max<std::size_t>(1, (end - begin) * parts / count);
            const Item *a = from + begin;
            const Item *b = from + middle;
            std::size_t aDone = 0;
            std::size_t done = 0;
            for (std::size_t cut = 1; cut <= cuts; ++cut) {
                const std::size_t taken = (end - begin) * cut / cuts;
                const std::size_t aTaken =
                    takenFromFirst(a, middle - begin, b, end - middle, taken, less);
                pieces.push_back({begin + aDone, begin + aTaken, middle + (done - aDone), middle + (taken - aTaken),
                                  begin + done});
                aDone = aTaken;
                done = taken;
            }
            begin = end;
        }
        forEachRange(pieces.size(), unsigned(parts), 1, [&](std::size_t first, std::size_t last) {
            for (std::size_t index = first; index < last; ++index) {
                const Piece &piece = pieces[index];
                std::merge(from + piece.aBegin, from + piece.aEnd, from + piece.bBegin, from + piece.bEnd,
                           to + piece.out, less);
            }
        });
        runEnds = std::move(mergedEnds);
        std::swap(from, to);
    }
    if (from != items.data())
        forEachRange(count, unsigned(parts), 1, [&](std::size_t begin, std::size_t end) {
            std::copy(from + begin, from + end, items.begin() + begin);
        });
}
