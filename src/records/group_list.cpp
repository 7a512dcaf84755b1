/*
 * Builds, joins and frees the two-level list with raw pointers, and keeps a private tail beside
 * groupList. A null tail while the list has groups means the end is unknown, and the next append
 * walks to it once.
 */
#include "records/group_list.h"

GroupNode *groupList = nullptr;

namespace {
// Kept so that appending stays constant time on lists of millions of places.
GroupNode *groupTail = nullptr;
}

void appendGroup(LocationRecord *record)
{
    auto *node = new GroupNode{record, nullptr, nullptr};
    if (groupList == nullptr) {
        groupList = node;
    } else {
        if (groupTail == nullptr) {
            groupTail = groupList;
            while (groupTail->nextGroup != nullptr)
                groupTail = groupTail->nextGroup;
        }
        groupTail->nextGroup = node;
    }
    groupTail = node;
}

void forgetGroupListTail()
{
    groupTail = nullptr;
}

GroupNode *meldIntoChain(GroupNode *lastMember, GroupNode *group)
{
    auto *member = new GroupNode{group->record, nullptr, group->nextMember};
    lastMember->nextMember = member;
    // Only the node goes; its record and further members already hang from the new node, and the
    // walk below passes just those members, not the chain before them.
    delete group;
    while (member->nextMember != nullptr)
        member = member->nextMember;
    return member;
}

void clearGroupList()
{
    GroupNode *group = groupList;
    while (group != nullptr) {
        GroupNode *nextGroup = group->nextGroup;
        GroupNode *member = group;
        while (member != nullptr) {
            GroupNode *nextMember = member->nextMember;
            delete member->record;
            delete member;
            member = nextMember;
        }
        group = nextGroup;
    }
    groupList = nullptr;
    groupTail = nullptr;
}
