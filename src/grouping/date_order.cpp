/*
 * Day numbers are read once for all places and shared by the ranges of groups, each sorted in
 * place, so group boundaries stay as they were.
 */
#include "grouping/date_order.h"

#include "parallel/available_threads.h"
#include "parallel/parallel.h"
#include "parallel/range_work.h"

#include <algorithm>

UninitializedVector<qint64> dayNumbers(const PlaceList &places, unsigned threads)
{
    return makeVectorOnThreads<qint64>(places.size(), threads,
                                   [&](std::size_t place) { return places[place].date().toJulianDay(); });
}

void MemberDateOrder::sort(std::span<PlaceNumber> members)
{
    if (members.size() < 2)
        return;
    keyed.clear();
    for (const PlaceNumber member : members)
        keyed.emplace_back(days[member], member);
    // Comparing the day alone lets the stable sort keep ties as they came: places 4, 9, 2 with
    // days 7, 3, 7 become 9, 4, 2.
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    std::transform(keyed.begin(), keyed.end(), members.begin(), [](const auto &key) { return key.second; });
}

void sortMembersByDate(PlaceGroups &groups)
{
    sortMembersByDate(groups, availableThreads());
}

void sortMembersByDate(PlaceGroups &groups, unsigned threads)
{
    const UninitializedVector<qint64> days = dayNumbers(groups.places, threads);
    // Each group is sorted alone, so ranges of groups go to threads of their own.
    forEachRange(groups.groupCount(), threads, groupsWorthAThread, [&](std::size_t begin, std::size_t end) {
        // Sorting overwrites the sorter's list of keys, so each range needs its own; one shared
        // between threads would be a data race.
        MemberDateOrder order(days);
        for (std::size_t index = begin; index < end; ++index)
            order.sort(groups.group(index));
    });
}
