#pragma once
// The process-wide list of groups. Group nodes are chained through
// nextGroup from groupList; each carries its group's lead record, and the
// further members hang from it along nextMember (member nodes never have a
// nextGroup). The reader adds places with appendGroup, the melding moves
// them between groups, the date ordering swaps records within a chain and
// the script writer only reads.

#include "records/location_record.h"

struct GroupNode {
    LocationRecord *record = nullptr;
    GroupNode *nextGroup = nullptr;
    GroupNode *nextMember = nullptr;
};

extern GroupNode *groupList;

// Adds the record as a new single-member group at the end of the list, in
// constant time. The list owns the record from now on.
void appendGroup(LocationRecord *record);

// Code that removes group nodes from the list calls this, so that the next
// append finds the end again instead of trusting a released node.
void forgetGroupListTail();

// Releases every node and record and leaves the list empty.
void clearGroupList();
