#pragma once
// Orders the places of every group by date, earliest (and undated) first,
// keeping equal dates in their order; the group's lead is then its first.
// On the threads the process may use, or on `threads`; the order is the
// same for any number of them.

#include "records/place_groups.h"

#include <span>
#include <utility>
#include <vector>

void sortMembersByDate(PlaceGroups &groups);
void sortMembersByDate(PlaceGroups &groups, unsigned threads);

// The same for one group at a time, keeping its room between groups.
class MemberDateOrder {
public:
    explicit MemberDateOrder(const PlaceList &places)
        : places(places)
    {
    }

    void sort(std::span<PlaceNumber> members);

private:
    const PlaceList &places;
    std::vector<std::pair<qint64, PlaceNumber>> keyed;
};
