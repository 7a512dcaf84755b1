#include "grouping/meld.h"

#include "driver/run_settings.h"
#include "grouping/coordinate_value.h"
#include "grouping/distance.h"
#include "grouping/proximity_index.h"
#include "records/group_list.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <utility>
#include <vector>

// Each group in list order leads and takes in every later group left whose
// lead record lies closer than the threshold to its own, measured from its
// own point. The index only proposes candidates; distanceKm decides, so the
// groups and member orders are those of comparing every pair.

namespace {

enum class PointKind { Finite, Infinite, NotANumber };

// With a NaN, distanceKm is NaN for every other point. With an infinity it
// is NaN or infinite unless both points are the very same, so such places
// meld only with exact copies of themselves.
PointKind kindOf(PlacePoint point)
{
    if (std::isnan(point.latitude) || std::isnan(point.longitude))
        return PointKind::NotANumber;
    if (std::isinf(point.latitude) || std::isinf(point.longitude))
        return PointKind::Infinite;
    return PointKind::Finite;
}

struct DetachedGroups {
    std::vector<GroupNode *> nodes;
    std::vector<PlacePoint> points; // of each node's record
};

// Takes every group node out of the list, in list order, links cleared, and
// converts its record's coordinates on the same pass.
DetachedGroups detachGroups()
{
    DetachedGroups groups;
    for (GroupNode *group = groupList; group != nullptr;) {
        GroupNode *next = group->nextGroup;
        group->nextGroup = nullptr;
        groups.nodes.push_back(group);
        groups.points.push_back({coordinateValue(group->record->latitude), coordinateValue(group->record->longitude)});
        group = next;
    }
    groupList = nullptr;
    return groups;
}

// Links the group nodes left (non-null) back into the list, in order.
void rethreadGroups(const std::vector<GroupNode *> &groups)
{
    GroupNode **link = &groupList;
    for (GroupNode *group : groups) {
        if (group == nullptr)
            continue;
        *link = group;
        link = &group->nextGroup;
    }
    *link = nullptr;
    // The tail kept for appending may have been released.
    forgetGroupListTail();
}

GroupNode *lastMember(GroupNode *group)
{
    while (group->nextMember != nullptr)
        group = group->nextMember;
    return group;
}

}

void meldGroups()
{
    const double thresholdKm = runSettings.meldDistanceKm;
    // No distance is negative and a NaN one never melds.
    if (!(thresholdKm > 0) || groupList == nullptr)
        return;

    // Place numbers are 32 bits to keep the index small; four billion places
    // would not fit in memory anyway.
    auto [groups, points] = detachGroups();
    const auto count = static_cast<std::uint32_t>(groups.size());
    std::vector<std::uint32_t> finitePlaces;
    for (std::uint32_t place = 0; place < count; ++place)
        if (kindOf(points[place]) == PointKind::Finite)
            finitePlaces.push_back(place);
    ProximityIndex index(points, finitePlaces, thresholdKm);
    finitePlaces = {};

    // For each distinct infinite point, the last member of the group its
    // first place leads.
    std::map<std::pair<double, double>, GroupNode *> infiniteGroupEnds;
    std::vector<std::uint32_t> melded;
    for (std::uint32_t lead = 0; lead < count; ++lead) {
        if (groups[lead] == nullptr)
            continue;
        const PlacePoint leadPoint = points[lead];
        switch (kindOf(leadPoint)) {
        case PointKind::NotANumber:
            break;
        case PointKind::Infinite: {
            const auto [copy, first] = infiniteGroupEnds.try_emplace({leadPoint.latitude, leadPoint.longitude});
            if (first) {
                copy->second = lastMember(groups[lead]);
            } else {
                copy->second = meldIntoChain(copy->second, groups[lead]);
                groups[lead] = nullptr;
            }
            break;
        }
        case PointKind::Finite: {
            melded.clear();
            index.takeCandidates(leadPoint, [&](std::uint32_t place, PlacePoint point) {
                // The lead lies in its own window and leaves the index here.
                if (place == lead)
                    return true;
                if (!(distanceKm(leadPoint.latitude, leadPoint.longitude, point.latitude, point.longitude)
                      < thresholdKm))
                    return false;
                melded.push_back(place);
                return true;
            });
            if (melded.empty())
                break;
            std::sort(melded.begin(), melded.end());
            GroupNode *end = lastMember(groups[lead]);
            for (const std::uint32_t place : melded) {
                end = meldIntoChain(end, groups[place]);
                groups[place] = nullptr;
            }
            break;
        }
        }
    }
    rethreadGroups(groups);
}
