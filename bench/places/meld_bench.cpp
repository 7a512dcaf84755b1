// The melding and date ordering against the plain reference on N generated
// places (20,000 unless given), with the default 2 km threshold:
//   meld_bench [N]
// The plain melding runs twice: as the reference of the tests does it
// (coordinates converted with QString::toDouble at every comparison), and
// with each place's coordinates converted once, which leaves only the cost
// of comparing every pair. Prints the times and ratios; fails when the
// groups differ.

#include "place_sampler.h"
#include "plain_grouping.h"

#include "driver/run_settings.h"
#include "grouping/coordinate_value.h"
#include "grouping/date_order.h"
#include "grouping/distance.h"
#include "grouping/meld.h"
#include "records/group_list.h"

#include <QElapsedTimer>
#include <QStringList>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <unordered_map>
#include <utility>
#include <vector>

namespace {

std::vector<LocationRecord> samplePlaces(int count)
{
    PlaceSampler sampler(20090603);
    std::vector<LocationRecord> places;
    int cityPlaces = 0;
    while (int(places.size()) < count) {
        // A trip of a few places, in one city or anywhere, as in the bench tree.
        const int trip = std::min(sampler.between(1, 9), count - int(places.size()));
        const bool cityTrip = cityPlaces * 2 < int(places.size()) + trip;
        const int city = sampler.city();
        for (int place = 0; place < trip; ++place) {
            const SampledPlace point = cityTrip ? sampler.inCity(city) : sampler.anywhere();
            places.push_back({QStringLiteral("/photos/trip"), QStringLiteral("Place %1").arg(places.size()),
                              QString::number(point.latitude, 'f', 6), QString::number(point.longitude, 'f', 6),
                              QDate(2001, 1, 1).addDays(sampler.between(0, 7000)), QString()});
        }
        if (cityTrip)
            cityPlaces += trip;
    }
    return places;
}

// The plain melding with the coordinates of every record converted once.
void plainMeldConvertedOnce()
{
    std::unordered_map<const LocationRecord *, std::pair<double, double>> points;
    for (const GroupNode *group = groupList; group != nullptr; group = group->nextGroup)
        points[group->record] = {coordinateValue(group->record->latitude), coordinateValue(group->record->longitude)};
    for (GroupNode *lead = groupList; lead != nullptr; lead = lead->nextGroup) {
        const auto [latitude, longitude] = points[lead->record];
        GroupNode *previous = lead;
        GroupNode *later = lead->nextGroup;
        while (later != nullptr) {
            const auto [laterLatitude, laterLongitude] = points[later->record];
            if (distanceKm(latitude, longitude, laterLatitude, laterLongitude) < runSettings.meldDistanceKm) {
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

void buildList(const std::vector<LocationRecord> &places)
{
    clearGroupList();
    for (const LocationRecord &place : places)
        appendGroup(new LocationRecord(place));
}

QStringList describeGroups()
{
    QStringList groups;
    for (const GroupNode *group = groupList; group != nullptr; group = group->nextGroup) {
        QStringList members;
        for (const GroupNode *member = group; member != nullptr; member = member->nextMember)
            members.append(member->record->title);
        groups.append(members.join(QLatin1Char(',')));
    }
    return groups;
}

// Milliseconds of one melding and ordering on a fresh list.
double timeGrouping(const std::vector<LocationRecord> &places, void (*meld)(), void (*order)(), QStringList &groups)
{
    buildList(places);
    QElapsedTimer timer;
    timer.start();
    meld();
    order();
    const double milliseconds = timer.nsecsElapsed() / 1e6;
    groups = describeGroups();
    clearGroupList();
    return milliseconds;
}

}

int main(int argc, char **argv)
{
    const int count = argc > 1 ? std::atoi(argv[1]) : 20000;
    runSettings.meldDistanceKm = 2.0;
    const std::vector<LocationRecord> places = samplePlaces(count);

    QStringList fastGroups;
    double fast = 1e300;
    for (int round = 0; round < 5; ++round)
        fast = std::min(fast, timeGrouping(places, meldGroups, sortMembersByDate, fastGroups));
    QStringList convertedGroups;
    const double converted = timeGrouping(places, plainMeldConvertedOnce, plainSortMembersByDate, convertedGroups);
    QStringList plainGroups;
    const double plain = timeGrouping(places, plainMeldGroups, plainSortMembersByDate, plainGroups);

    if (fastGroups != plainGroups || convertedGroups != plainGroups) {
        std::printf("groups differ between the fast and the plain melding\n");
        return 1;
    }
    std::printf("melding and ordering %d places into %lld groups:\n", count, static_cast<long long>(fastGroups.size()));
    std::printf("  fast                             %10.1f ms\n", fast);
    std::printf("  plain, converted once            %10.1f ms  (%.0f times the fast)\n", converted, converted / fast);
    std::printf("  plain, converted every time      %10.1f ms  (%.0f times the fast, target at least 100)\n", plain,
                plain / fast);
    return 0;
}
