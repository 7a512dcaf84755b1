// The melding on several threads against the melding on one, on point sets
// large enough that the index is sorted, and the visits planned, in many
// pieces: runs of equal latitudes or longitudes and repeated points (where
// a sort or a merge that mixes up equal keys would show), dense clusters,
// points that are not finite, and an infinite threshold. Groups and member
// orders must be the same, and the set must meld, or it would prove little.
// An archive's layout, cities far apart with lone places and chains between
// them and a few places near a pole, falls into many regions that no
// window crosses, which are melded apart on the threads.

#include "grouping/meld.h"
#include "grouping/proximity_index.h"

#include <QTest>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

namespace {

enum class Layout { OneLatitude, OneLongitude, RepeatedPoints, DenseCity, WithNonFinite, Archive };

constexpr int pointCount = 120000;

std::vector<PlacePoint> pointsOf(Layout layout)
{
    std::mt19937_64 random(20090603);
    const auto uniform = [&](double low, double high) { return std::uniform_real_distribution<double>(low, high)(random); };
    const auto below = [&](int bound) { return std::uniform_int_distribution<int>(0, bound - 1)(random); };
    // A few distinct values, each taken by many points.
    const auto coarse = [&](double origin, double step, int values) { return origin + step * below(values); };
    std::vector<PlacePoint> points;
    for (int point = 0; point < pointCount; ++point) {
        switch (layout) {
        case Layout::OneLatitude:
            points.push_back({47.5, coarse(19.0, 0.01, 300)});
            break;
        case Layout::OneLongitude:
            points.push_back({coarse(40.0, 0.01, 300), 19.0});
            break;
        case Layout::RepeatedPoints:
            points.push_back({coarse(47.0, 0.013, 60), coarse(18.0, 0.017, 60)});
            break;
        case Layout::DenseCity:
            points.push_back({uniform(47.4, 47.6), uniform(18.9, 19.2)});
            break;
        case Layout::Archive: {
            const int kind = below(10);
            if (kind < 5) {
                // One of 400 cities some 3 km across, all far apart.
                const int city = point % 400;
                const double latitude = -70.0 + 0.35 * city;
                points.push_back({latitude + uniform(-0.015, 0.015), 7.0 * (city % 50) - 170.0 + uniform(-0.02, 0.02)});
            } else if (kind < 8) {
                points.push_back({uniform(-80.0, 80.0), uniform(-180.0, 180.0)});
            } else if (kind < 9) {
                // Chains of places about 1.5 km apart along a parallel, which
                // meld in turns that depend on their order.
                const int chain = below(200);
                points.push_back({10.0 + 0.5 * chain, 30.0 + 0.0135 * below(40)});
            } else {
                points.push_back({89.99 + uniform(0.0, 0.009), uniform(-180.0, 180.0)});
            }
            break;
        }
        case Layout::WithNonFinite: {
            const double odd[] = {std::nan(""), std::numeric_limits<double>::infinity(), 1e300};
            const int kind = below(8);
            points.push_back(kind < 3 ? PlacePoint{odd[kind], coarse(0.0, 0.5, 300)}
                                      : PlacePoint{uniform(-89.0, 89.0), uniform(-180.0, 180.0)});
            break;
        }
        }
    }
    return points;
}

}

class TestMeldThreads : public QObject {
    Q_OBJECT
private slots:
    void sameOnEveryThreadCount_data();
    void sameOnEveryThreadCount();
    void regionsHoldEveryClosePair_data();
    void regionsHoldEveryClosePair();
    void regionsFollowAWideWindowAlongItsRow();
};

void TestMeldThreads::sameOnEveryThreadCount_data()
{
    QTest::addColumn<Layout>("layout");
    QTest::addColumn<double>("thresholdKm");
    QTest::addColumn<unsigned>("threads");
    QTest::newRow("one latitude, 3 threads") << Layout::OneLatitude << 2.0 << 3u;
    QTest::newRow("one longitude, 7 threads") << Layout::OneLongitude << 2.0 << 7u;
    QTest::newRow("repeated points, 2 threads") << Layout::RepeatedPoints << 1.0 << 2u;
    QTest::newRow("repeated points, 7 threads") << Layout::RepeatedPoints << 0.5 << 7u;
    QTest::newRow("dense city, 5 threads") << Layout::DenseCity << 0.2 << 5u;
    QTest::newRow("not finite among them, 4 threads") << Layout::WithNonFinite << 50.0 << 4u;
    QTest::newRow("archive, 5 threads") << Layout::Archive << 2.0 << 5u;
    QTest::newRow("archive, shorter threshold, 3 threads") << Layout::Archive << 1.0 << 3u;
    QTest::newRow("infinite threshold, 6 threads")
        << Layout::WithNonFinite << std::numeric_limits<double>::infinity() << 6u;
}

void TestMeldThreads::sameOnEveryThreadCount()
{
    QFETCH(Layout, layout);
    QFETCH(double, thresholdKm);
    QFETCH(unsigned, threads);
    const std::vector<PlacePoint> points = pointsOf(layout);
    const MeldedPoints alone = meldPoints(points, thresholdKm, 1);
    const MeldedPoints shared = meldPoints(points, thresholdKm, threads);
    QVERIFY2(alone.groupEnds.size() < points.size() / 2, qPrintable(QString::number(alone.groupEnds.size())));
    QCOMPARE(shared.groupEnds, alone.groupEnds);
    QCOMPARE(shared.members, alone.members);
}

void TestMeldThreads::regionsHoldEveryClosePair_data()
{
    QTest::addColumn<double>("latitude");
    QTest::addColumn<double>("latitudeSpread");
    QTest::addColumn<double>("longitude");
    QTest::addColumn<double>("longitudeSpread");
    QTest::addColumn<double>("thresholdKm");
    // A few places in each window, so that there are many regions; near a
    // pole the windows of one row differ much in width, so that one holds a
    // neighbour whose own window does not hold it.
    QTest::newRow("mid latitude") << 47.5 << 0.2 << 19.0 << 2.0 << 2.0;
    QTest::newRow("around a pole") << 89.95 << 0.045 << 0.0 << 180.0 << 0.3;
    QTest::newRow("across the antimeridian") << -33.0 << 0.2 << 180.0 << 2.0 << 2.0;
}

// Any two places that could take one another, the first as lead, must be
// in one region, or melding the regions apart would change the groups.
void TestMeldThreads::regionsHoldEveryClosePair()
{
    QFETCH(double, latitude);
    QFETCH(double, latitudeSpread);
    QFETCH(double, longitude);
    QFETCH(double, longitudeSpread);
    QFETCH(double, thresholdKm);
    std::mt19937_64 random(47);
    const auto around = [&](double center, double spread) {
        return center + std::uniform_real_distribution<double>(-spread, spread)(random);
    };
    std::vector<PlacePoint> points;
    std::vector<std::uint32_t> indexed;
    for (std::uint32_t point = 0; point < 3000; ++point) {
        const double pointLatitude = around(latitude, latitudeSpread);
        double pointLongitude = around(longitude, longitudeSpread);
        if (pointLongitude > 180)
            pointLongitude -= 360;
        points.push_back({pointLatitude, pointLongitude});
        indexed.push_back(point);
    }
    ProximityIndex index(points, indexed, thresholdKm, 4);
    const ProximityIndex::Regions regions = index.regions(index.planVisits(points, 4), 4);
    std::vector<std::uint32_t> regionOf(points.size());
    for (std::uint32_t region = 0; region < regions.count(); ++region)
        for (const std::uint32_t place : regions.placesOf(region))
            regionOf[place] = region;
    QVERIFY2(regions.count() > 10, qPrintable(QString::number(regions.count())));
    QCOMPARE(regions.places.size(), points.size());
    int closePairs = 0;
    for (std::size_t a = 0; a < points.size(); ++a)
        for (std::size_t b = 0; b < points.size(); ++b) {
            if (a == b
                || !(distanceKm(points[a].latitude, points[a].longitude, points[b].latitude, points[b].longitude)
                     < thresholdKm))
                continue;
            ++closePairs;
            QVERIFY2(regionOf[a] == regionOf[b], qPrintable(QStringLiteral("places %1 and %2").arg(a).arg(b)));
        }
    QVERIFY(closePairs > 1000);
}

// Near a pole the windows of one row differ much in width. Here b's window
// reaches x, far to the west, and a's, narrower, does not; a and b are
// close. Only the run that b's window makes of x, a and b along the row
// puts a in b's region: joining each place to the first of its window alone
// would leave a apart.
void TestMeldThreads::regionsFollowAWideWindowAlongItsRow()
{
    const double thresholdKm = 0.3;
    const double rowHeight = thresholdKm / earthRadiusKm; // in radians, as the rows are cut
    const double rowBottom = std::floor(89.95 * degreesToRadians / rowHeight) * rowHeight;
    const auto latitudeAt = [&](double partOfRow) { return (rowBottom + partOfRow * rowHeight) / degreesToRadians; };
    // How far in longitude a window reaches at a latitude, in degrees.
    const auto reach = [&](double latitude) { return rowHeight / std::cos(latitude * degreesToRadians) / degreesToRadians; };
    const PlacePoint a{latitudeAt(0.1), 0.0};
    const PlacePoint b{latitudeAt(0.8), 0.01};
    // Well inside b's reach and well outside a's, far above any rounding.
    const double westOfB = reach(b.latitude) - 0.03;
    QVERIFY(westOfB - 0.01 > reach(a.latitude) + 0.03);
    const PlacePoint x{latitudeAt(0.5), b.longitude - westOfB};
    QVERIFY(distanceKm(a.latitude, a.longitude, b.latitude, b.longitude) < thresholdKm);
    QVERIFY(distanceKm(b.latitude, b.longitude, a.latitude, a.longitude) < thresholdKm);
    // A place far away, so that there is more than one region.
    const std::vector<PlacePoint> points{x, a, b, {10.0, 10.0}};
    const std::vector<std::uint32_t> indexed{0, 1, 2, 3};
    ProximityIndex index(points, indexed, thresholdKm, 2);
    const ProximityIndex::Regions regions = index.regions(index.planVisits(points, 2), 2);
    QCOMPARE(regions.count(), std::size_t(2));
    QCOMPARE(std::vector<std::uint32_t>(regions.placesOf(0).begin(), regions.placesOf(0).end()),
             std::vector<std::uint32_t>({0, 1, 2}));
}

QTEST_APPLESS_MAIN(TestMeldThreads)
#include "tst_meld_threads.moc"
