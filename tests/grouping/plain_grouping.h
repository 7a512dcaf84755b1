#pragma once
// The melding and the date ordering written the plain way: every lead
// compared with every later group, coordinates converted for each
// comparison, the walk restarted after each meld, and repeated bubble passes
// inside each group. Quadratic, and kept only as the reference that the
// real stages must match group for group and member for member.

#include "records/place_groups.h"

// The distance from a lead place to the lead place of a later group.
using LeadDistance = double (*)(const PlaceGroups &groups, PlaceNumber lead, PlaceNumber later);

void plainMeldGroups(PlaceGroups &groups, double thresholdKm);
// The same walk with another way of measuring, such as one that reads
// coordinates converted beforehand.
void plainMeldGroupsBy(PlaceGroups &groups, double thresholdKm, LeadDistance leadDistance);
void plainSortMembersByDate(PlaceGroups &groups);
