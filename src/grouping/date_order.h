#pragma once
// Orders the places of every group by date, earliest (and undated) first,
// keeping equal dates in their order; the group's lead is then its first.
// On the threads the process may use, or on `threads`; the order is the
// same for any number of them.

#include "records/place_groups.h"

void sortMembersByDate(PlaceGroups &groups);
void sortMembersByDate(PlaceGroups &groups, unsigned threads);
