#include "plain_grouping.h"

#include "driver/run_settings.h"
#include "grouping/distance.h"
#include "records/group_list.h"

#include <QString>

namespace {

// A text that does not convert, an overflowing number included, counts as 0.
double plainCoordinate(const QString &text)
{
    bool converted = false;
    const double value = text.toDouble(&converted);
    return converted ? value : 0.0;
}

double leadDistance(const GroupNode *lead, const GroupNode *later)
{
    return distanceKm(plainCoordinate(lead->record->latitude), plainCoordinate(lead->record->longitude),
                      plainCoordinate(later->record->latitude), plainCoordinate(later->record->longitude));
}

}

void plainMeldGroups()
{
    plainMeldGroupsBy(leadDistance);
}

void plainMeldGroupsBy(LeadDistance leadDistance)
{
    for (GroupNode *lead = groupList; lead != nullptr; lead = lead->nextGroup) {
        GroupNode *previous = lead;
        GroupNode *later = lead->nextGroup;
        while (later != nullptr) {
            if (leadDistance(lead, later) < runSettings.meldDistanceKm) {
                GroupNode *last = lead;
                while (last->nextMember != nullptr)
                    last = last->nextMember;
                last->nextMember = new GroupNode{later->record, nullptr, nullptr};
                previous->nextGroup = later->nextGroup;
                delete later;
                previous = lead;
                later = lead->nextGroup;
            } else {
                previous = later;
                later = later->nextGroup;
            }
        }
    }
    forgetGroupListTail();
}

void plainSortMembersByDate()
{
    for (GroupNode *group = groupList; group != nullptr; group = group->nextGroup) {
        bool exchanged = true;
        while (exchanged) {
            exchanged = false;
            for (GroupNode *member = group; member->nextMember != nullptr; member = member->nextMember) {
                if (member->record->date > member->nextMember->record->date) {
                    std::swap(member->record, member->nextMember->record);
                    exchanged = true;
                }
            }
        }
    }
}
