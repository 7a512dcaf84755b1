#include "grouping/date_order.h"

#include "parallel/ordered_work.h"
#include "parallel/range_work.h"

#include <algorithm>
#include <utility>
#include <vector>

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
        // Each member's date is read once, as its day number: QDate compares
        // by that number, and a null QDate holds the smallest one, so it
        // orders before every valid date and equal to another null.
        std::vector<std::pair<qint64, PlaceNumber>> keyed;
        for (std::size_t index = begin; index < end; ++index) {
            const std::span<PlaceNumber> members = groups.group(index);
            if (members.size() < 2)
                continue;
            keyed.clear();
            for (const PlaceNumber member : members)
                keyed.emplace_back(places[member].date().toJulianDay(), member);
            std::stable_sort(keyed.begin(), keyed.end(),
                             [](const auto &a, const auto &b) { return a.first < b.first; });
            std::transform(keyed.begin(), keyed.end(), members.begin(), [](const auto &key) { return key.second; });
        }
    });
}
