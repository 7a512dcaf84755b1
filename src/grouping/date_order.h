#pragma once
// Orders the records of every group by date, earliest (and undated) first,
// keeping equal dates in their order; the group node ends up with the first.

void sortMembersByDate();
