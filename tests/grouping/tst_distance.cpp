// distanceKm against values worked out by hand from the formula (scale each
// coordinate, then subtract; the cosine of the first latitude), to the last
// bit, and its behaviour on identical, infinite and NaN points.

#include "grouping/distance.h"

#include <QTest>

#include <cmath>
#include <cstring>
#include <limits>

namespace {

// Calls distanceKm once for each table row and demands the expected double exactly.
// knownPairs_data fills the columns, and Qt Test then runs knownPairs on each row, which fetches
// them by name, so a column's name and type must agree in both. There is no tolerance: reordering
// the arithmetic in distanceKm can fail a row even where the algebra stays the same.
constexpr double infinity = std::numeric_limits<double>::infinity();
constexpr double notANumber = std::numeric_limits<double>::quiet_NaN();

bool sameDouble(double a, double b)
{
    // NaN never equals itself, so two NaNs are matched first, whatever their bits. Other values
    // are compared by bytes, which also tells 0.0 from -0.0.
    return (std::isnan(a) && std::isnan(b)) || std::memcmp(&a, &b, sizeof a) == 0;
}

}

class TestDistance : public QObject {
    Q_OBJECT
private slots:
    void knownPairs_data();
    void knownPairs();
};

void TestDistance::knownPairs_data()
{
    QTest::addColumn<double>("latitude1");
    QTest::addColumn<double>("longitude1");
    QTest::addColumn<double>("latitude2");
    QTest::addColumn<double>("longitude2");
    QTest::addColumn<double>("expected");

    // Subtracting first, (47.4979 - 48.2082) * k, would give ...3135.
    QTest::newRow("Budapest to Vienna") << 47.4979 << 19.0402 << 48.2082 << 16.3738 << 215.32275660313343;
    // Swapping the points changes the cosine from about 0.676 to 0.666, and so the distance from
    // 215.3 to 212.8 km.
    QTest::newRow("Vienna to Budapest, cosine of Vienna") << 48.2082 << 16.3738 << 47.4979 << 19.0402
                                                          << 212.7898772443951;
    QTest::newRow("southern pair, subtraction after scaling") << -58.5017 << 89.6834 << -58.467 << 89.6834
                                                              << 3.8584694052302773;
    QTest::newRow("from the equator: full longitude difference") << 0.0 << 0.0 << 10.0 << 10.0 << 1572.535954719633;
    QTest::newRow("towards the equator: cosine of 10 degrees") << 10.0 << 10.0 << 0.0 << 0.0 << 1560.636492523157;
    QTest::newRow("1.5 km north along a meridian") << 47.5 << 19.0 << 47.51348980503239 << 19.0
                                                   << 1.4999999999993643;
    // The longitudes differ by 359.8 degrees, counted in full at about 111.195 km each, although
    // the points lie 0.2 degrees apart on the globe.
    QTest::newRow("across the 180 degree meridian, not wrapped") << 0.0 << 179.9 << 0.0 << -179.9
                                                                 << 40007.99112396407;
    QTest::newRow("north pole, opposite longitudes") << 90.0 << 0.0 << 90.0 << 180.0 << 1.2255723302737766e-12;
    QTest::newRow("near the pole, opposite longitudes") << 89.99 << 0.0 << 89.99 << 180.0 << 3.493296563697909;
    QTest::newRow("identical points") << 47.5 << 19.0 << 47.5 << 19.0 << 0.0;
    QTest::newRow("zero and negative zero are identical") << 0.0 << -0.0 << -0.0 << 0.0 << 0.0;
    // Infinity minus itself is NaN, so 0 can only come from testing for equal points before
    // calculating.
    QTest::newRow("identical infinite points, no arithmetic") << infinity << -infinity << infinity << -infinity << 0.0;
    // The cosine of an infinite latitude is NaN. In the next row the cosine is that of 0, so the
    // infinite difference comes through as infinity.
    QTest::newRow("infinite first latitude") << infinity << 0.0 << 0.0 << 0.0 << notANumber;
    QTest::newRow("infinite second latitude") << 0.0 << 0.0 << infinity << 0.0 << infinity;
    QTest::newRow("infinite longitudes of the same sign") << 1.0 << infinity << 2.0 << infinity << notANumber;
    QTest::newRow("NaN first") << notANumber << 0.0 << 0.0 << 0.0 << notANumber;
    QTest::newRow("NaN second, even against itself") << notANumber << notANumber << notANumber << notANumber
                                                     << notANumber;
}

void TestDistance::knownPairs()
{
    QFETCH(double, latitude1);
    QFETCH(double, longitude1);
    QFETCH(double, latitude2);
    QFETCH(double, longitude2);
    QFETCH(double, expected);

    const double actual = distanceKm(latitude1, longitude1, latitude2, longitude2);
    QVERIFY2(sameDouble(actual, expected),
             qPrintable(QStringLiteral("got %1, expected %2").arg(actual, 0, 'g', 17).arg(expected, 0, 'g', 17)));
}

QTEST_APPLESS_MAIN(TestDistance)
#include "tst_distance.moc"
