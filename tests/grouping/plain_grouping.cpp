/*
 * Melds groups and orders their members by the most direct method, comparing pairs again and again
 * with no index or shortcut. Melding copies the runs into one vector a group, joins and erases
 * there, and writes the runs back at the end; sorting swaps members inside the runs themselves.
 * Melding takes each group's first member as its lead, and sorting can change which member is
 * first, so melding has to come before sorting.
 */
#include "plain_grouping.h"

#include "grouping/distance.h"

#include <QString>

#include <utility>
#include <vector>

namespace {

// A text that does not convert, an overflowing number included, counts as 0.
double plainCoordinate(const QString &text)
{
    bool converted = false;
    const double value = text.toDouble(&converted);
    return converted ? value : 0.0;
}

double leadDistance(const PlaceGroups &groups, PlaceNumber lead, PlaceNumber later)
{
    const LocationRecord a = groups.places[lead].record();
    const LocationRecord b = groups.places[later].record();
    return distanceKm(plainCoordinate(a.latitude), plainCoordinate(a.longitude), plainCoordinate(b.latitude),
                      plainCoordinate(b.longitude));
}

using GroupVectors = std::vector<std::vector<PlaceNumber>>;

GroupVectors toVectors(const PlaceGroups &groups)
{
    GroupVectors vectors;
    for (std::size_t group = 0; group < groups.groupCount(); ++group) {
        const auto members = groups.group(group);
        vectors.emplace_back(members.begin(), members.end());
    }
    return vectors;
}

// The places stay untouched; only the numbering is rebuilt. Groups {0, 2} and {1} become members 0
// 2 1 with ends 2 3.
void fromVectors(PlaceGroups &groups, const GroupVectors &vectors)
{
    groups.members.clear();
    groups.groupEnds.clear();
    for (const std::vector<PlaceNumber> &members : vectors) {
        groups.members.insert(groups.members.end(), members.begin(), members.end());
        groups.groupEnds.push_back(PlaceNumber(groups.members.size()));
    }
}

}

void plainMeldGroups(PlaceGroups &groups, double thresholdKm)
{
    plainMeldGroupsBy(groups, thresholdKm, leadDistance);
}

void plainMeldGroupsBy(PlaceGroups &groups, double thresholdKm, LeadDistance leadDistance)
{
    GroupVectors vectors = toVectors(groups);
    for (std::size_t lead = 0; lead < vectors.size(); ++lead) {
        std::size_t later = lead + 1;
        while (later < vectors.size()) {
            // Only leads are compared: if B melds into A, a C near B but too far from A stays
            // apart. A distance equal to the threshold does not meld, nor does anything when the
            // threshold is NaN.
            if (leadDistance(groups, vectors[lead].front(), vectors[later].front()) < thresholdKm) {
                // Appended behind, so the lead stays at the front and both groups keep their inner
                // order.
                vectors[lead].insert(vectors[lead].end(), vectors[later].begin(), vectors[later].end());
                vectors.erase(vectors.begin() + std::ptrdiff_t(later));
                later = lead + 1;
            } else {
                ++later;
            }
        }
    }
    fromVectors(groups, vectors);
}

void plainSortMembersByDate(PlaceGroups &groups)
{
    for (std::size_t group = 0; group < groups.groupCount(); ++group) {
        const auto members = groups.group(group);
        bool exchanged = true;
        while (exchanged) {
            exchanged = false;
            for (std::size_t member = 0; member + 1 < members.size(); ++member) {
                // Strictly later, so members of equal date keep their order and the passes come to
                // an end; swapping equal ones would repeat forever. Dates 3 1 2 become 1 2 3 in
                // one pass, and a second pass without a swap ends the loop.
                if (groups.places[members[member]].date() > groups.places[members[member + 1]].date()) {
                    std::swap(members[member], members[member + 1]);
                    exchanged = true;
                }
            }
        }
    }
}
