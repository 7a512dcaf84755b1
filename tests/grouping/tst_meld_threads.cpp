// The melding on several threads against the melding on one, on point sets
// large enough that the index is sorted, and the visits planned, in many
// pieces: runs of equal latitudes or longitudes and repeated points (where
// a sort or a merge that mixes up equal keys would show), dense clusters,
// points that are not finite, and an infinite threshold. Groups and member
// orders must be the same, and the set must meld, or it would prove little.

#include "grouping/meld.h"

#include <QTest>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

namespace {

enum class Layout { OneLatitude, OneLongitude, RepeatedPoints, DenseCity, WithNonFinite };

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

QTEST_APPLESS_MAIN(TestMeldThreads)
#include "tst_meld_threads.moc"
