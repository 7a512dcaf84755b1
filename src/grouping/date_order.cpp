#include "grouping/date_order.h"

#include "parallel/ordered_work.h"
#include "parallel/range_work.h"

#include <algorithm>

namespace {

// Fewer groups than this are not worth a thread.
constexpr std::size_t shortestRange = 4096;

}

void MemberDateOrder::sort(std::span<PlaceNumber> members)
{
    if (members.size() < 2)
        return;
    // Each member's date is read once, as its day number: QDate compares by
    // that number, and a null QDate holds the smallest one, so it orders
    // before every valid date and equal to another null.
    keyed.clear();
    for (const PlaceNumber member : members)
        keyed.emplace_back(places[member].date().toJulianDay(), member);
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    std::transform(keyed.begin(), keyed.end(), members.begin(), [](const auto &key) { return key.second; });
}

void sortMembersByDate(PlaceGroups &groups)
{
    sortMembersByDate(groups, availableThreads());
}

void sortMembersByDate(PlaceGroups &groups, unsigned threads)
{
    // Each group is sorted alone, so ranges of groups go to threads of their own.
    forEachRange(groups.groupCount(), threads, shortestRange, [&](std::size_t begin, std::size_t end) {
        MemberDateOrder order(groups.places);
        for (std::size_t index = begin; index < end; ++index)
            order.sort(groups.group(index));
    });
}
