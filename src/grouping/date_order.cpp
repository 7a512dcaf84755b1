#include "grouping/date_order.h"

#include "records/group_list.h"

#include <algorithm>
#include <vector>

void sortMembersByDate()
{
    std::vector<LocationRecord *> records;
    for (GroupNode *group = groupList; group != nullptr; group = group->nextGroup) {
        if (group->nextMember == nullptr)
            continue;
        records.clear();
        for (GroupNode *member = group; member != nullptr; member = member->nextMember)
            records.push_back(member->record);
        // A null QDate orders before every valid one and equal to another null.
        std::stable_sort(records.begin(), records.end(),
                         [](const LocationRecord *a, const LocationRecord *b) { return a->date < b->date; });
        auto record = records.begin();
        for (GroupNode *member = group; member != nullptr; member = member->nextMember)
            member->record = *record++;
    }
}
