#pragma once
// Orders the places of every group by date, earliest (and undated) first,
// keeping equal dates in their order; the group's lead is then its first.

#include "records/place_groups.h"

void sortMembersByDate(PlaceGroups &groups);
