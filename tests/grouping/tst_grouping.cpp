// The melding and the date ordering on small place lists whose groups can
// be worked out by hand: each row gives the places in walk order, the
// threshold, the groups after melding and the groups after date ordering.

#include "grouping_fixture.h"

#include "grouping/date_order.h"
#include "grouping/distance.h"
#include "grouping/meld.h"

#include <QTest>

#include <cmath>
#include <limits>

namespace {

// Drives places through buildGroups, meldGroups and sortMembersByDate, and compares the groups
// after each stage as text, with a space between members and a bar between groups. Melding has to
// run before ordering, because distances are measured from a group's first member and ordering may
// put another place there. Most cases are rows that groups_data supplies to groups; the other two
// tests cover melding groups that already have several members, and sorting on different thread
// counts. groupsFault must return an empty string wherever it is asked.
const QDate june3(2009, 6, 3);
const QDate june4(2009, 6, 4);
const QDate june5(2009, 6, 5);

// Degrees of latitude that distanceKm counts as `km` along a meridian.
double northKm(double km)
{
    // Undoes the scaling of a latitude difference: 1.5 km gives about 0.01349 degrees. It does not
    // hold for longitudes, which also shrink with the cosine of the latitude.
    return km / (earthRadiusKm * degreesToRadians);
}

QString number(double value)
{
    // Places hold their coordinates as text, and 17 significant digits bring back the same double.
    // Fewer could shift a point and upset the rows placed exactly at a threshold.
    return QString::number(value, 'g', 17);
}

Place place(const char *title, const QString &latitude, const QString &longitude, QDate date = june3)
{
    return Place{QString::fromLatin1(title), latitude, longitude, date};
}

Place place(const char *title, double latitude, double longitude, QDate date = june3)
{
    return place(title, number(latitude), number(longitude), date);
}

}

class TestGrouping : public QObject {
    Q_OBJECT
private slots:
    void groups_data();
    void groups();
    void meldingGroupsCarriesTheirMembers();
    void dateOrderSameOnEveryThreadCount();
};

void TestGrouping::groups_data()
{
    QTest::addColumn<QList<Place>>("places");
    QTest::addColumn<double>("thresholdKm");
    QTest::addColumn<QString>("melded");
    QTest::addColumn<QString>("ordered");

    const double infinity = std::numeric_limits<double>::infinity();
    const double lakeA = 47.5;
    const double lakeB = lakeA + northKm(1.5);
    const double lakeC = lakeA + northKm(3.0);
    const QList<Place> steps{place("A", lakeA, 19.0), place("B", lakeB, 19.0), place("C", lakeC, 19.0)};

    QTest::newRow("empty list") << QList<Place>{} << 2.0 << "" << "";
    QTest::newRow("single place") << QList<Place>{place("A", 1.0, 2.0)} << 2.0 << "A" << "A";
    // C is 3.0 km from the lead A. Its 1.5 km to B does not count, because B is already a member
    // and no longer a lead.
    QTest::newRow("1.5 km steps with 2 km: B joins A, C stays alone") << steps << 2.0 << "A B|C" << "A B|C";
    QTest::newRow("1.5 km steps with 4 km: all with A") << steps << 4.0 << "A B C" << "A B C";
    QTest::newRow("1.5 km steps, C first: C leads B, A alone")
        << QList<Place>{steps[2], steps[1], steps[0]} << 2.0 << "C B|A" << "C B|A";

    // Measured with distanceKm itself, from the same lead, so the threshold equals the computed
    // distance to the last bit. Melding needs a distance strictly below it, and the next double up
    // is enough.
    const double exactly = distanceKm(lakeA, 19.0, lakeB, 19.0);
    QTest::newRow("exactly at the threshold stays apart") << steps.mid(0, 2) << exactly << "A|B" << "A|B";
    QTest::newRow("just above the threshold melds")
        << steps.mid(0, 2) << std::nextafter(exactly, infinity) << "A B" << "A B";

    // The same point, once from numbers and once from text. Its distance is 0, which is not below
    // 0, -1 or NaN but is below the smallest positive double.
    const QList<Place> twins{place("A", 47.5, 19.0), place("B", "47.5", "19.0")};
    QTest::newRow("threshold 0: not even identical points") << twins << 0.0 << "A|B" << "A|B";
    QTest::newRow("negative threshold") << twins << -1.0 << "A|B" << "A|B";
    QTest::newRow("NaN threshold") << twins << std::numeric_limits<double>::quiet_NaN() << "A|B" << "A|B";
    QTest::newRow("identical points under the smallest threshold")
        << twins << std::numeric_limits<double>::denorm_min() << "A B" << "A B";
    QTest::newRow("one number written three ways")
        << QList<Place>{place("A", "47.5", "19"), place("B", " +4.75e1\n", "19.000"), place("C", "47.50", "19.0\r\n")}
        << 1e-9 << "A B C" << "A B C";

    // A and C both become 0, 0. B is about 0.11 km from there and melds, while D is about 11 km
    // away and stays alone.
    QTest::newRow("unconvertible texts count as 0")
        << QList<Place>{place("A", "N47.5", "1,5"), place("B", "0.001", "0"), place("C", "", "abc"),
                        place("D", "0.1", "0")}
        << 2.0 << "A B C|D" << "A B C|D";
    QTest::newRow("a number too large for a double counts as 0")
        << QList<Place>{place("A", "1e309", "0"), place("B", "0", "-1e400")} << 2.0 << "A B" << "A B";
    // A distance involving NaN is NaN, and NaN is not below even an infinite threshold.
    QTest::newRow("NaN coordinates never meld")
        << QList<Place>{place("A", "nan", "0"), place("B", "nan", "0"), place("C", "0", "0")} << infinity << "A|B|C"
        << "A|B|C";
    // Only equal points get a finite distance here, namely 0. Any other pair with an infinite
    // coordinate gives infinity or NaN, and neither is below infinity.
    QTest::newRow("infinite coordinates meld only with the same point")
        << QList<Place>{place("A", "inf", "1"), place("B", "0", "1"), place("C", "+inf", "1"), place("D", "inf", "2"),
                        place("E", "1", "-inf"), place("F", "1", "-inf")}
        << infinity << "A C|B|D|E F" << "A C|B|D|E F";
    // Squaring the scaled 1e300 overflows to infinity, which is not below an infinite threshold.
    QTest::newRow("infinite threshold: every finite distance melds, an overflowing one not")
        << QList<Place>{place("A", 0.0, 0.0), place("B", -89.0, 179.0), place("C", 1e300, -1e300)} << infinity
        << "A B|C" << "A B|C";
    QTest::newRow("far outside the globe under a threshold larger still")
        << QList<Place>{place("A", 1e100, 0.0), place("B", -1e100, 0.0), place("C", 1e100, 5e100),
                        place("D", 1e200, 0.0)}
        << 1e105 << "A B C|D" << "A B C|D";
    QTest::newRow("far outside the globe, identical points meld")
        << QList<Place>{place("A", 1e100, 0.0), place("B", "1e+100", "0"), place("C", -1e100, 0.0)} << 2.0 << "A B|C"
        << "A B|C";

    // The longitudes count as 359.998 degrees apart, about 39,400 km at this latitude, though the
    // real gap is some 0.2 km.
    QTest::newRow("either side of the 180 degree meridian stays apart")
        << QList<Place>{place("A", 10.0, 179.999), place("B", 10.0, -179.999)} << 2.0 << "A|B" << "A|B";
    QTest::newRow("at the pole every longitude is one point")
        << QList<Place>{place("A", 90.0, 0.0), place("B", 90.0, 180.0), place("C", 90.0, -90.0)} << 0.001 << "A B C"
        << "A B C";
    // C is a quarter turn from A, about 1.75 km, and melds. B is as near to C, but only its 3.5 km
    // to the lead A counts.
    QTest::newRow("near the pole opposite longitudes are 3.5 km apart")
        << QList<Place>{place("A", 89.99, 0.0), place("B", 89.99, 180.0), place("C", 89.99, 90.0)} << 3.0 << "A C|B"
        << "A C|B";

    // From A (on the equator) B is 1572.5 km away, from B A is 1560.6 km away.
    QTest::newRow("measured from the lead: A first, apart")
        << QList<Place>{place("A", 0.0, 0.0), place("B", 10.0, 10.0)} << 1565.0 << "A|B" << "A|B";
    QTest::newRow("measured from the lead: B first, melded")
        << QList<Place>{place("B", 10.0, 10.0), place("A", 0.0, 0.0)} << 1565.0 << "B A" << "B A";

    QTest::newRow("members in walk order, far groups keep their places")
        << QList<Place>{place("A", 0.0, 0.0), place("X", 5.0, 5.0), place("B", 0.01, 0.0), place("Y", 5.0, 5.01),
                        place("C", 0.0, 0.01)}
        << 2.0 << "A B C|X Y" << "A B C|X Y";
    // A reaches neither C at 3 km nor D at 4 km. C then leads in its turn and takes D, 1 km away.
    QTest::newRow("a later lead takes what the first left")
        << QList<Place>{place("A", lakeA, 19.0), place("C", lakeC, 19.0), place("D", lakeA + northKm(4.0), 19.0)}
        << 2.0 << "A|C D" << "A|C D";

    QTest::newRow("ordering moves an earlier melded place to the lead")
        << QList<Place>{place("A", lakeA, 19.0, june5), place("B", lakeB, 19.0, june3)} << 2.0 << "A B" << "B A";
    QTest::newRow("latest to earliest ends reversed")
        << QList<Place>{place("A", 1.0, 1.0, june5), place("B", 1.0, 1.0, june4), place("C", 1.0, 1.0, june3)} << 2.0
        << "A B C" << "C B A";
    // A null QDate compares as earlier than a valid one, and two null dates compare as equal, so B
    // stays before D.
    QTest::newRow("null dates first, in their order")
        << QList<Place>{place("A", 1.0, 1.0, june4), place("B", 1.0, 1.0, QDate()), place("C", 1.0, 1.0, june3),
                        place("D", 1.0, 1.0, QDate())}
        << 2.0 << "A B C D" << "B D C A";
    QTest::newRow("equal dates keep their order")
        << QList<Place>{place("A", 1.0, 1.0, june4), place("B", 1.0, 1.0, june3), place("C", 1.0, 1.0, june4),
                        place("D", 1.0, 1.0, june3)}
        << 2.0 << "A B C D" << "B D A C";
    QTest::newRow("groups are ordered each on their own")
        << QList<Place>{place("A", 1.0, 1.0, june5), place("X", 9.0, 9.0, june4), place("B", 1.0, 1.0, june3),
                        place("Y", 9.0, 9.0, QDate())}
        << 2.0 << "A B|X Y" << "B A|Y X";
}

void TestGrouping::groups()
{
    QFETCH(QList<Place>, places);
    QFETCH(double, thresholdKm);
    QFETCH(QString, melded);
    QFETCH(QString, ordered);

    PlaceGroups groups = buildGroups(places);
    meldGroups(groups, thresholdKm);
    QCOMPARE(describeGroups(groups), melded);
    // Checked after each stage, so that a fault left by melding is not put down to the ordering.
    QCOMPARE(groupsFault(groups), QString());
    sortMembersByDate(groups);
    QCOMPARE(describeGroups(groups), ordered);
    QCOMPARE(groupsFault(groups), QString());
}

// Groups that already have members meld whole: the taken group's members
// follow the taker's, in their order.
void TestGrouping::meldingGroupsCarriesTheirMembers()
{
    // X and Y lie about 0.56 km east of A and B: beyond the first threshold of 0.001 km, within
    // the second of 2 km. The second melding therefore joins two groups of two, giving A B X Y and
    // not the walk order A X B Y.
    PlaceGroups groups = buildGroups({place("A", 1.0, 1.0), place("X", 1.0, 1.005), place("B", 1.0, 1.0),
                                      place("Y", 1.0, 1.005), place("Z", 9.0, 9.0)});
    meldGroups(groups, 0.001);
    QCOMPARE(describeGroups(groups), QStringLiteral("A B|X Y|Z"));
    meldGroups(groups, 2.0);
    QCOMPARE(describeGroups(groups), QStringLiteral("A B X Y|Z"));
    QCOMPARE(groupsFault(groups), QString());
}

// Enough groups for several threads' ranges, with equal and null dates and
// dates that come in reversed, sorted on one thread and on several.
void TestGrouping::dateOrderSameOnEveryThreadCount()
{
    QList<Place> places;
    for (int group = 0; group < 20000; ++group) {
        const double latitude = -60.0 + group * 0.006; // groups 0.67 km apart: apart at 0.1 km
        for (int member = 0; member < 1 + group % 5; ++member) {
            // The minus applies before the division, which rounds towards zero, so later members
            // get equal or earlier dates. Group 4 has offsets 0, -1, -1, null and -2 days, and
            // must come out as members 3, 4, 1, 2, 0.
            const QDate date = (group + member) % 7 == 0 ? QDate() : QDate(2020, 1, 1).addDays(-(member + group % 3) / 2);
            places.append(place(qPrintable(QStringLiteral("%1.%2").arg(group).arg(member)), latitude, 10.0, date));
        }
    }
    PlaceGroups oneThread = buildGroups(places);
    meldGroups(oneThread, 0.1, 1);
    // Copied after melding and before the first sort, so that both sorts start from the same
    // member order.
    PlaceGroups sixThreads = oneThread;
    sortMembersByDate(oneThread, 1);
    sortMembersByDate(sixThreads, 6);
    // Confirms that neighbouring groups stayed apart and that members sharing a point melded;
    // otherwise the sorts would be compared on other groups than intended.
    QCOMPARE(oneThread.groupCount(), std::size_t(20000));
    QCOMPARE(describeGroups(sixThreads), describeGroups(oneThread));
    QCOMPARE(groupsFault(sixThreads), QString());
    // And the one-thread order is the stable date order.
    for (std::size_t group = 0; group < oneThread.groupCount(); ++group) {
        // Comparing neighbours is enough to prove the whole group ordered. Places were appended
        // member by member, so among equal dates, null ones included, a stable sort leaves the
        // place numbers rising.
        const std::span<const PlaceNumber> members = oneThread.group(group);
        for (std::size_t member = 1; member < members.size(); ++member) {
            const QDate before = oneThread.places[members[member - 1]].date();
            const QDate after = oneThread.places[members[member]].date();
            QVERIFY(!(after < before));
            if (after == before)
                QVERIFY(members[member - 1] < members[member]);
        }
    }
}

QTEST_APPLESS_MAIN(TestGrouping)
#include "tst_grouping.moc"
