#include "grouping/date_order.h"

#include <algorithm>

void sortMembersByDate(PlaceGroups &groups)
{
    const PlaceList &places = groups.places;
    for (std::size_t index = 0; index < groups.groupCount(); ++index) {
        const std::span<PlaceNumber> members = groups.group(index);
        if (members.size() < 2)
            continue;
        // A null QDate orders before every valid one and equal to another null.
        std::stable_sort(members.begin(), members.end(),
                         [&](PlaceNumber a, PlaceNumber b) { return places[a].date < places[b].date; });
    }
}
