#pragma once
// Orders the places of every group by date, earliest (and undated) first,
// keeping equal dates in their order; the group's lead is then its first.
// On the threads the process may use, or on `threads`; the order is the
// same for any number of them.

#include "parallel/uninitialized_vector.h"
#include "records/place_groups.h"

#include <span>
#include <utility>
#include <vector>

void sortMembersByDate(PlaceGroups &groups);
void sortMembersByDate(PlaceGroups &groups, unsigned threads);

// Every place's date as its day number, the key that the order compares:
// QDate compares by that number, and a null QDate holds the smallest one,
// so it orders before every valid date and equal to another null. Read in
// place order on `threads` threads, so that sorting a group then reads its
// members' keys from a small array instead of their places from all over
// memory.
UninitializedVector<qint64> dayNumbers(const PlaceList &places, unsigned threads);

// The order for one group at a time, by the keys of dayNumbers(), keeping
// its room between groups.
class MemberDateOrder {
public:
    explicit MemberDateOrder(std::span<const qint64> days)
        : days(days)
    {
    }

    void sort(std::span<PlaceNumber> members);

private:
    std::span<const qint64> days;
    std::vector<std::pair<qint64, PlaceNumber>> keyed;
};
