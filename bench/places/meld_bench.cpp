// The melding and date ordering against the plain reference on N generated
// places (20,000 unless given), with the default 2 km threshold:
//   meld_bench [N]
// The plain melding runs twice: as the reference of the tests does it
// (coordinates converted with QString::toDouble at every comparison), and
// with each place's coordinates converted once, which leaves only the cost
// of comparing every pair. Prints the times and ratios; fails when the
// groups differ.

#include "grouping_fixture.h"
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

QList<Place> samplePlaces(int count)
{
    PlaceSampler sampler(20090603);
    QList<Place> places;
    int cityPlaces = 0;
    while (int(places.size()) < count) {
        // A trip of a few places, in one city or anywhere, as in the bench tree.
        const int trip = std::min(sampler.between(1, 9), count - int(places.size()));
        const bool cityTrip = cityPlaces * 2 < int(places.size()) + trip;
        const int city = sampler.city();
        for (int place = 0; place < trip; ++place) {
            const SampledPlace point = cityTrip ? sampler.inCity(city) : sampler.anywhere();
            places.push_back({QStringLiteral("Place %1").arg(places.size()), QString::number(point.latitude, 'f', 6),
                              QString::number(point.longitude, 'f', 6),
                              QDate(2001, 1, 1).addDays(sampler.between(0, 7000))});
        }
        if (cityTrip)
            cityPlaces += trip;
    }
    return places;
}

// The plain melding with the coordinates of every record converted once.
std::unordered_map<const LocationRecord *, std::pair<double, double>> convertedPoints;

double convertedLeadDistance(const GroupNode *lead, const GroupNode *later)
{
    const auto [latitude, longitude] = convertedPoints.at(lead->record);
    const auto [laterLatitude, laterLongitude] = convertedPoints.at(later->record);
    return distanceKm(latitude, longitude, laterLatitude, laterLongitude);
}

void plainMeldConvertedOnce()
{
    convertedPoints.clear();
    for (const GroupNode *group = groupList; group != nullptr; group = group->nextGroup)
        convertedPoints[group->record] = {coordinateValue(group->record->latitude),
                                          coordinateValue(group->record->longitude)};
    plainMeldGroupsBy(convertedLeadDistance);
}

// Milliseconds of one melding and ordering on a fresh list.
double timeGrouping(const QList<Place> &places, void (*meld)(), void (*order)(), QString &groups)
{
    buildGroupList(places);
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
    const QList<Place> places = samplePlaces(count);

    QString fastGroups;
    double fast = 1e300;
    for (int round = 0; round < 5; ++round)
        fast = std::min(fast, timeGrouping(places, meldGroups, sortMembersByDate, fastGroups));
    QString convertedGroups;
    const double converted = timeGrouping(places, plainMeldConvertedOnce, plainSortMembersByDate, convertedGroups);
    QString plainGroups;
    const double plain = timeGrouping(places, plainMeldGroups, plainSortMembersByDate, plainGroups);

    if (fastGroups != plainGroups || convertedGroups != plainGroups) {
        std::printf("groups differ between the fast and the plain melding\n");
        return 1;
    }
    std::printf("melding and ordering %d places into %lld groups:\n", count, static_cast<long long>(fastGroups.count(QLatin1Char('|')) + 1));
    std::printf("  fast                             %10.1f ms\n", fast);
    std::printf("  plain, converted once            %10.1f ms  (%.0f times the fast)\n", converted, converted / fast);
    std::printf("  plain, converted every time      %10.1f ms  (%.0f times the fast, target at least 100)\n", plain,
                plain / fast);
    return 0;
}
