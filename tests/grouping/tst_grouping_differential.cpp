// The melding and the date ordering against the plain reference on
// thousands of small generated place lists: dense clusters, the poles, the
// 180 degree meridian, copies of earlier points, NaN, infinite, huge and
// unconvertible coordinates, pairs placed and thresholds chosen right at
// each other's distance, and every kind of threshold. Both must give the
// same groups and member orders, after melding and after ordering, and so
// must the melding that hands each ordered group on as it forms it, while
// another thread reads them. The streamed melding is also compared on a
// list large enough that its lone places are found on several threads.

#include "grouping_fixture.h"
#include "plain_grouping.h"

#include "grouping/date_order.h"
#include "grouping/distance.h"
#include "grouping/meld.h"
#include "parallel/parallel.h"

#include <QTest>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <thread>
#include <utility>
#include <vector>

namespace {

constexpr double infinity = std::numeric_limits<double>::infinity();
constexpr double pi = 3.141592653589793;

struct PlaceSet {
    QList<Place> places;
    double thresholdKm = 2.0;
};

struct Point {
    double latitude;
    double longitude;
};

QString number(double value)
{
    return QString::number(value, 'g', 17);
}

// One generator a seed; every set it makes mixes the kinds of places with
// weights of its own.
class PlaceSetGenerator {
public:
    explicit PlaceSetGenerator(quint64 seed) : random(seed) {}

    PlaceSet next()
    {
        PlaceSet set;
        points.clear();
        texts.clear();
        nearPairs.clear();
        scaleKm = pick({0.001, 0.5, 2.0, 2.0, 50.0, 2000.0});
        centres.clear();
        for (int count = 1 + below(3); count > 0; --count)
            centres.push_back(centre());
        std::vector<double> weights;
        for (int kind = 0; kind < kindCount; ++kind)
            weights.push_back(chance(0.3) ? 0.0 : uniform(0.0, 1.0));
        weights[cluster] += 0.5;
        std::discrete_distribution<int> kinds(weights.begin(), weights.end());

        const int size = chance(0.05) ? 30 + below(60) : 1 + below(24);
        for (int index = 0; index < size; ++index) {
            Place place;
            place.title = QStringLiteral("p") + QString::number(index);
            place.date = date();
            makeCoordinates(kinds(random), place);
            set.places.append(place);
        }
        set.thresholdKm = threshold();
        return set;
    }

private:
    enum Kind { cluster, globe, pole, meridian, copy, nearPair, unconvertible, wild, kindCount };

    std::mt19937_64 random;
    double scaleKm = 2.0;
    std::vector<Point> centres;
    // Finite points by place, NaN where the place's coordinates are not.
    std::vector<Point> points;
    std::vector<QStringList> texts;
    std::vector<std::pair<int, int>> nearPairs;

    int below(int bound) { return std::uniform_int_distribution<int>(0, bound - 1)(random); }
    double uniform(double low, double high) { return std::uniform_real_distribution<double>(low, high)(random); }
    bool chance(double probability) { return uniform(0.0, 1.0) < probability; }
    double pick(std::initializer_list<double> values) { return values.begin()[below(int(values.size()))]; }

    Point centre()
    {
        switch (below(5)) {
        case 0:
            return {pick({90.0, -90.0}) * (1 - pick({0.0, 1e-4, 1e-7})), uniform(-180.0, 180.0)};
        case 1:
            return {uniform(-70.0, 70.0), pick({180.0, -180.0, 179.9999, -179.9999})};
        case 2:
            return {0.0, 0.0};
        default:
            return {uniform(-85.0, 85.0), uniform(-180.0, 180.0)};
        }
    }

    QDate date()
    {
        static const QDate dates[] = {QDate(), QDate(2009, 6, 3), QDate(2009, 6, 4), QDate(2011, 1, 1)};
        return dates[below(4)];
    }

    // The point `distanceKm` away from `from` in the direction `bearing`
    // (radians from east), by the flat-earth approximation.
    static Point offset(Point from, double distance, double bearing)
    {
        const double degrees = distance / (earthRadiusKm * degreesToRadians);
        const double cosine = std::max(std::abs(std::cos(from.latitude * degreesToRadians)), 1e-12);
        return {from.latitude + degrees * std::sin(bearing), from.longitude + degrees * std::cos(bearing) / cosine};
    }

    double bearing()
    {
        return chance(0.5) ? below(4) * pi / 2 : uniform(0.0, 2 * pi);
    }

    void setPoint(Place &place, Point point)
    {
        place.latitude = number(point.latitude);
        place.longitude = number(point.longitude);
        points.push_back(point);
        texts.push_back({place.latitude, place.longitude});
    }

    int earlierFinite()
    {
        std::vector<int> finite;
        for (int index = 0; index < int(points.size()); ++index)
            if (std::isfinite(points[index].latitude))
                finite.push_back(index);
        return finite.empty() ? -1 : finite[below(int(finite.size()))];
    }

    void makeCoordinates(int kind, Place &place)
    {
        switch (kind) {
        case cluster:
            setPoint(place, offset(centres[below(int(centres.size()))], uniform(0.0, 2.5 * scaleKm), bearing()));
            return;
        case globe:
            setPoint(place, {uniform(-90.0, 90.0), uniform(-180.0, 180.0)});
            return;
        case pole:
            setPoint(place, {pick({90.0, -90.0, 89.99999, -89.9999, 89.9}), uniform(-180.0, 180.0)});
            return;
        case meridian:
            setPoint(place, {uniform(-60.0, 60.0), pick({180.0, -180.0}) + pick({0.0, uniform(-0.01, 0.01)})});
            return;
        case copy:
            if (!points.empty()) {
                const int earlier = below(int(points.size()));
                place.latitude = rewritten(texts[earlier][0]);
                place.longitude = rewritten(texts[earlier][1]);
                points.push_back(points[earlier]);
                texts.push_back({place.latitude, place.longitude});
                return;
            }
            break;
        case nearPair: {
            const int earlier = earlierFinite();
            if (earlier >= 0) {
                nearPairs.emplace_back(earlier, int(points.size()));
                setPoint(place, offset(points[earlier], scaleKm * pick({1.0, 1.0, 0.5, 1.5}), bearing()));
                return;
            }
            break;
        }
        case unconvertible:
            place.latitude = chance(0.7) ? oddText() : number(uniform(-90.0, 90.0));
            place.longitude = chance(0.7) ? oddText() : number(uniform(-180.0, 180.0));
            points.push_back({std::nan(""), std::nan("")});
            texts.push_back({place.latitude, place.longitude});
            return;
        case wild:
            setPoint(place, {wildNumber(), wildNumber()});
            return;
        }
        setPoint(place, {uniform(-90.0, 90.0), uniform(-180.0, 180.0)});
    }

    // The same number in another spelling, or the same text.
    QString rewritten(const QString &text)
    {
        bool converted = false;
        const double value = text.toDouble(&converted);
        if (!converted || !std::isfinite(value) || chance(0.3))
            return text;
        switch (below(3)) {
        case 0:
            return QString::number(value, 'e', 16);
        case 1:
            return QStringLiteral("  ") + text + QStringLiteral("\r\n");
        default:
            return value >= 0 ? QStringLiteral("+") + text : text;
        }
    }

    QString oddText()
    {
        static const char *const odd[] = {"nan", "NaN", "inf", "+inf", "-inf", "1e309", "-1e400", "abc", "",
                                          "N47.5", "1,5", " ", "0x10", "1.5.5", "-nan", "Infinity"};
        return QString::fromLatin1(odd[below(int(std::size(odd)))]);
    }

    double wildNumber()
    {
        return pick({1e100, -1e100, 1e300, -1e300, 1.7976931348623157e308, -1.7976931348623157e308, 5e-324,
                     1e-320, 400.0, -1000.0, 720.5, 0.0, -0.0, uniform(-1e6, 1e6)});
    }

    double threshold()
    {
        const int mode = below(10);
        if (mode < 4) {
            // Right at the distance of a pair, measured from its earlier place.
            std::pair<int, int> pair{-1, -1};
            if (!nearPairs.empty() && chance(0.8)) {
                pair = nearPairs[below(int(nearPairs.size()))];
            } else {
                pair.first = earlierFinite();
                pair.second = earlierFinite();
                if (pair.first > pair.second)
                    std::swap(pair.first, pair.second);
            }
            if (pair.first >= 0 && pair.first != pair.second) {
                const Point &from = points[pair.first];
                const Point &to = points[pair.second];
                const double distance = distanceKm(from.latitude, from.longitude, to.latitude, to.longitude);
                switch (below(3)) {
                case 0:
                    return std::nextafter(distance, infinity);
                case 1:
                    return std::nextafter(distance, -infinity);
                default:
                    return distance;
                }
            }
        }
        if (mode < 7)
            return scaleKm * pick({1.0, 1.0, 0.999, 1.7, 3.0});
        return pick({0.0, -0.0, -1.0, std::nan(""), -infinity, infinity, 5e-324, 1e-300, 1e-9, 1.7976931348623157e308,
                     1e300, 1e6, 40000.0, 20015.0, 10000.0});
    }
};

QString describeSet(const PlaceSet &set)
{
    QString text = QStringLiteral("threshold ") + number(set.thresholdKm);
    for (const Place &place : set.places)
        text += QStringLiteral("\n  %1 [%2] [%3] %4")
                    .arg(place.title, place.latitude, place.longitude, place.date.toString(Qt::ISODate));
    return text;
}

struct Outcome {
    QString melded;
    QString ordered;
};

Outcome group(const PlaceSet &set, void (*meld)(PlaceGroups &, double), void (*order)(PlaceGroups &))
{
    PlaceGroups groups = buildGroups(set.places);
    Outcome outcome;
    meld(groups, set.thresholdKm);
    outcome.melded = describeGroups(groups);
    const QString fault = groupsFault(groups);
    order(groups);
    outcome.ordered = describeGroups(groups) + fault;
    return outcome;
}

// The groups as meldAndOrderInto forms them on a thread of its own, on
// `threads` threads, read here while they grow, in steps; empty when a look
// was not a start of the groups at the end.
QString groupWhileRead(const PlaceSet &set, unsigned threads = 2)
{
    const PlaceGroups walked = buildGroups(set.places);
    GrowingGroups growing(walked.places, walked.members.size(), walked.groupCount(), threads);
    std::thread melder([&] { meldAndOrderInto(walked, set.thresholdKm, threads, growing); });
    std::vector<std::vector<PlaceNumber>> looks;
    for (std::size_t count = 1; count <= walked.members.size(); count += 1 + count / 2) {
        const GroupsView look = growing.finishedThrough(count);
        looks.emplace_back(look.members.begin(), look.members.end());
    }
    melder.join();
    const GroupsView all = growing.finishedThrough(walked.members.size());
    PlaceGroups grown{walked.places, {all.members.begin(), all.members.end()}, {all.groupEnds.begin(), all.groupEnds.end()}};
    for (const std::vector<PlaceNumber> &look : looks)
        if (look.size() > grown.members.size() || !std::equal(look.begin(), look.end(), grown.members.begin()))
            return QString();
    return describeGroups(grown) + groupsFault(grown);
}

// A list of tens of thousands of places the way an archive holds them:
// most alone anywhere on the globe, and everywhere among them small clusters
// and chains along a parallel that meld, in an order unlike the index's.
PlaceSet archiveOfLonePlaces(int count)
{
    std::mt19937_64 random(20260101);
    const auto uniform = [&](double low, double high) { return std::uniform_real_distribution<double>(low, high)(random); };
    const auto below = [&](int bound) { return std::uniform_int_distribution<int>(0, bound - 1)(random); };
    std::vector<Point> points;
    while (int(points.size()) < count) {
        const Point at{uniform(-60.0, 70.0), uniform(-180.0, 180.0)};
        switch (below(10)) {
        case 0: {
            // A cluster a few kilometres across.
            for (int member = 2 + below(6); member > 0; --member)
                points.push_back({at.latitude + uniform(-0.02, 0.02), at.longitude + uniform(-0.02, 0.02)});
            break;
        }
        case 1:
            // A chain of places about 1.8 km apart.
            for (int link = 2 + below(5); link > 0; --link)
                points.push_back({at.latitude, at.longitude + 0.016 * link / std::cos(at.latitude * degreesToRadians)});
            break;
        default:
            points.push_back(at);
            break;
        }
    }
    points.resize(count);
    std::shuffle(points.begin(), points.end(), random);
    PlaceSet set;
    for (int place = 0; place < count; ++place) {
        static const QDate dates[] = {QDate(2009, 6, 3), QDate(2009, 6, 4), QDate(2011, 1, 1)};
        set.places.append({QStringLiteral("p") + QString::number(place), number(points[place].latitude),
                           number(points[place].longitude), dates[below(3)]});
    }
    return set;
}

// The plain walk's distance on coordinates converted once, and infinite
// for leads whose latitudes alone put them further apart than twice the
// threshold and a kilometre: a quadratic walk over tens of thousands of
// places then takes seconds, not hours.
std::vector<Point> convertedPoints;
double convertedThresholdKm = 0;

double convertedLeadDistance(const PlaceGroups &, PlaceNumber lead, PlaceNumber later)
{
    const Point a = convertedPoints[lead];
    const Point b = convertedPoints[later];
    if (std::abs(a.latitude - b.latitude) * degreesToRadians * earthRadiusKm > 2 * convertedThresholdKm + 1)
        return infinity;
    return distanceKm(a.latitude, a.longitude, b.latitude, b.longitude);
}

}

class TestGroupingDifferential : public QObject {
    Q_OBJECT
private slots:
    void sameAsPlain_data();
    void sameAsPlain();
    void streamedSameAsPlainWithLonePlacesFoundOnThreads();
};

void TestGroupingDifferential::sameAsPlain_data()
{
    QTest::addColumn<quint64>("seed");
    for (const quint64 seed : {1u, 2u, 3u, 5u, 8u, 13u, 21u, 34u})
        QTest::newRow(qPrintable(QStringLiteral("seed %1").arg(seed))) << seed;
}

void TestGroupingDifferential::sameAsPlain()
{
    QFETCH(quint64, seed);
    PlaceSetGenerator generator(seed);
    int setsWithMelds = 0;
    for (int round = 0; round < 1000; ++round) {
        const PlaceSet set = generator.next();
        const Outcome fast = group(set, meldGroups, sortMembersByDate);
        const Outcome plain = group(set, plainMeldGroups, plainSortMembersByDate);
        if (fast.melded != plain.melded || fast.ordered != plain.ordered)
            QFAIL(qPrintable(QStringLiteral("set %1 differs\nfast:  %2\n       %3\nplain: %4\n       %5\n%6")
                                 .arg(round)
                                 .arg(fast.melded, fast.ordered, plain.melded, plain.ordered, describeSet(set))));
        const QString grown = groupWhileRead(set);
        if (grown != plain.ordered)
            QFAIL(qPrintable(QStringLiteral("set %1 differs as it grows\ngrown: %2\nplain: %3\n%4")
                                 .arg(round)
                                 .arg(grown, plain.ordered, describeSet(set))));
        setsWithMelds += plain.melded.contains(QLatin1Char(' '));
    }
    // Sets where nothing melds would prove little.
    QVERIFY2(setsWithMelds > 300, qPrintable(QString::number(setsWithMelds)));
}

// The streamed melding passes over the lone places, which it finds first in
// ranges of the index on several threads: a list of several ranges' worth,
// read while it grows, against the plain walk.
void TestGroupingDifferential::streamedSameAsPlainWithLonePlacesFoundOnThreads()
{
    const int count = 40000;
    QVERIFY(count >= 2 * int(placesWorthAThread));
    PlaceSet set = archiveOfLonePlaces(count);
    set.thresholdKm = 2.0;
    const PlaceGroups walked = buildGroups(set.places);
    convertedPoints.clear();
    for (const Place &place : set.places)
        convertedPoints.push_back({place.latitude.toDouble(), place.longitude.toDouble()});
    convertedThresholdKm = set.thresholdKm;
    PlaceGroups plain = walked;
    plainMeldGroupsBy(plain, set.thresholdKm, convertedLeadDistance);
    const qsizetype groups = qsizetype(plain.groupCount());
    plainSortMembersByDate(plain);
    // Most places alone, and thousands of groups melded.
    QVERIFY2(groups > count / 2 && groups < count - 5000, qPrintable(QString::number(groups)));
    QCOMPARE(groupWhileRead(set, 4), describeGroups(plain) + groupsFault(plain));
}

QTEST_APPLESS_MAIN(TestGroupingDifferential)
#include "tst_grouping_differential.moc"
