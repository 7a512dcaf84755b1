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

#include "records/coordinate_number.h"
#include "grouping/date_order.h"
#include "grouping/distance.h"
#include "grouping/meld.h"

#include <QElapsedTimer>
#include <QStringList>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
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

constexpr double thresholdKm = 2.0;

// The plain melding with the coordinates of every place converted once.
std::vector<std::pair<double, double>> convertedPoints;

double convertedLeadDistance(const PlaceGroups &, PlaceNumber lead, PlaceNumber later)
{
    const auto [latitude, longitude] = convertedPoints[lead];
    const auto [laterLatitude, laterLongitude] = convertedPoints[later];
    return distanceKm(latitude, longitude, laterLatitude, laterLongitude);
}

void plainMeldConvertedOnce(PlaceGroups &groups, double threshold)
{
    convertedPoints.clear();
    for (const StoredPlace &place : groups.places)
        convertedPoints.emplace_back(utf8CoordinateValue(place.latitude()), utf8CoordinateValue(place.longitude()));
    plainMeldGroupsBy(groups, threshold, convertedLeadDistance);
}

// Milliseconds of one melding and ordering on fresh groups.
double timeGrouping(const QList<Place> &places, void (*meld)(PlaceGroups &, double), void (*order)(PlaceGroups &),
                    QString &described)
{
    PlaceGroups groups = buildGroups(places);
    QElapsedTimer timer;
    timer.start();
    meld(groups, thresholdKm);
    order(groups);
    const double milliseconds = timer.nsecsElapsed() / 1e6;
    described = describeGroups(groups);
    return milliseconds;
}

}

int main(int argc, char **argv)
{
    const int count = argc > 1 ? std::atoi(argv[1]) : 20000;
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
