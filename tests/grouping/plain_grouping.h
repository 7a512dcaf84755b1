#pragma once
// The melding and the date ordering written the plain way: every lead
// compared with every later group, coordinates converted for each
// comparison, the walk restarted after each meld, and repeated bubble passes
// inside each group. Quadratic, and kept only as the reference that the
// real stages must match group for group and member for member.

struct GroupNode;

// The distance from a lead's record to a later group's record.
using LeadDistance = double (*)(const GroupNode *lead, const GroupNode *later);

void plainMeldGroups();
// The same walk with another way of measuring, such as one that reads
// coordinates converted beforehand.
void plainMeldGroupsBy(LeadDistance leadDistance);
void plainSortMembersByDate();
