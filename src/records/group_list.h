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

// Melds `group` into the group whose chain ends at `lastMember`: a new
// member node carries the group's record (its own members follow it) and the
// group node is released. The caller unlinks the group node from the list
// first. Returns the chain's new last node.
GroupNode *meldIntoChain(GroupNode *lastMember, GroupNode *group);

// Releases every node and record and leaves the list empty.
void clearGroupList();
