#include "grouping/date_order.h"

#include "parallel/ordered_work.h"
#include "parallel/range_work.h"

#include <algorithm>

namespace {

// Fewer groups than this are not worth a thread.
constexpr std::size_t shortestRange = 4096;

}

void sortMembersByDate(PlaceGroups &groups)
{
    sortMembersByDate(groups, availableThreads());
}

void sortMembersByDate(PlaceGroups &groups, unsigned threads)
{
    const PlaceList &places = groups.places;
    // Each group is sorted alone, so ranges of groups go to threads of their own.
    forEachRange(groups.groupCount(), threads, shortestRange, [&](std::size_t begin, std::size_t end) {
        for (std::size_t index = begin; index < end; ++index) {
            const std::span<PlaceNumber> members = groups.group(index);
            if (members.size() < 2)
                continue;
            // A null QDate orders before every valid one and equal to another null.
            std::stable_sort(members.begin(), members.end(),
                             [&](PlaceNumber a, PlaceNumber b) { return places[a].date < places[b].date; });
        }
    });
}
