// The pictures on a published site's pins and clusters, through the real
// binary on a tree of real pictures, read back by the site loader: every
// pin shows the thumbnail of its group's newest picture, and every cluster
// whose groups the test can tell (a bunch of places far from the others,
// at the zooms that hold it whole, up to the world) shows the newest of its
// groups' pictures, at every zoom; groups without a thumbnail show none,
// and a site without thumbnails names none in its tiles. What is newest is
// worked out here from the tree's dates and the labels' thumbnails.

#include "picture_maker.h"
#include "places_process.h"
#include "support/node_script.h"
#include "support/test_tree.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTest>

#include <cmath>
#include <optional>

namespace {

// Far apart, so that each is clustered on its own up to a low zoom; the last
// has no pictures at all.
struct Spot {
    double latitude;
    double longitude;
};
const Spot spots[] = {{47.5, 19.0}, {40.4, -3.7}, {-33.9, 151.2}, {35.7, 139.7}, {64.1, -21.9}};
constexpr int spotWithoutPictures = 4;
// Each spot: two bunches 0.05 degrees apart, each a grid of groups 0.0003
// degrees (about 25 m) apart; a group is a few places at one point, and one
// group of each bunch has a neighbour 1 m away that no zoom parts from it.
constexpr int bunchesPerSpot = 2;
constexpr int groupsPerSide = 3;
constexpr double bunchOffset = 0.05;
constexpr double groupOffset = 0.0003;
constexpr double neighbourOffset = 0.00001;
constexpr int pictureCount = 12;
const QString meldDistance = QStringLiteral("-d=0.0005");

struct TreePlace {
    QDate date;   // null: undated
    int picture;  // -1: none of its own (a text file under a picture's name)
};

// A point of the tree and the places at it, in their lines' order.
struct TreeGroup {
    int spot;
    int bunch;
    double latitude;
    double longitude;
    QList<TreePlace> places;
};

QString pictureName(int picture)
{
    return picture < 0 ? QStringLiteral("notes.jpg") : QStringLiteral("p%1.jpg").arg(picture);
}

QString coordinate(double value)
{
    return QString::number(value, 'f', 6);
}

// Distinct colours, so that every picture has a thumbnail of its own.
bool makePictures(const QString &folder, QString &error)
{
    QStringList arguments{QStringLiteral("-size"), QStringLiteral("24x16")};
    for (int picture = 0; picture < pictureCount; ++picture)
        arguments << QStringLiteral("xc:hsl(%1,80%,50%)").arg(picture * 360 / pictureCount);
    arguments << folder + QStringLiteral("/p%d.jpg");
    QProcess convert;
    convert.setProcessChannelMode(QProcess::MergedChannels);
    convert.start(QStringLiteral("convert"), arguments);
    if (!convert.waitForFinished(60000) || convert.exitCode() != 0) {
        error = QString::fromLocal8Bit(convert.readAll()) + convert.errorString();
        return false;
    }
    return true;
}

// Dates from a few days, so that equal dates are common, and some undated.
QDate randomDate(QRandomGenerator &random)
{
    if (random.bounded(5) == 0)
        return {};
    return QDate(2015 + random.bounded(3), 1 + random.bounded(2), 1);
}

QList<TreeGroup> writeTree(TestTree &tree, quint32 seed, QString &error)
{
    QRandomGenerator random(seed);
    QList<TreeGroup> groups;
    for (int spot = 0; spot < int(std::size(spots)); ++spot) {
        const QString folder = QStringLiteral("photos/spot%1").arg(spot);
        QString lines;
        for (int bunch = 0; bunch < bunchesPerSpot; ++bunch) {
            for (int cell = 0; cell < groupsPerSide * groupsPerSide + 1; ++cell) {
                TreeGroup group{spot, bunch, spots[spot].latitude, spots[spot].longitude + bunch * bunchOffset, {}};
                if (cell < groupsPerSide * groupsPerSide) {
                    group.latitude += (cell / groupsPerSide) * groupOffset;
                    group.longitude += (cell % groupsPerSide) * groupOffset;
                } else {
                    group.latitude += neighbourOffset;
                }
                const int places = 1 + random.bounded(3);
                for (int place = 0; place < places; ++place) {
                    const TreePlace made{randomDate(random),
                                         spot == spotWithoutPictures || random.bounded(4) == 0
                                             ? -1
                                             : int(random.bounded(pictureCount))};
                    group.places.append(made);
                    lines += QStringLiteral("S%1 B%2 C%3 P%4;%5;%6,%7;%8\n")
                                 .arg(spot)
                                 .arg(bunch)
                                 .arg(cell)
                                 .arg(place)
                                 .arg(made.date.isValid() ? made.date.toString(Qt::ISODate) : QString())
                                 .arg(coordinate(group.latitude), coordinate(group.longitude))
                                 .arg(spot == spotWithoutPictures ? QString() : pictureName(made.picture));
                }
                groups.append(group);
            }
        }
        if (!tree.writeFile(folder + QStringLiteral("/location.info"), lines.toUtf8()))
            return {};
        if (spot == spotWithoutPictures)
            continue;
        if (!tree.writeFile(folder + QStringLiteral("/notes.jpg"), "not a picture\n")
            || !makePictures(tree.filePath(folder), error))
            return {};
    }
    return groups;
}

QJsonObject loadSite(const QString &site)
{
    const NodeResult loaded = runNodeScript(QStringLiteral("load_site.js"), {site});
    if (!loaded.ran)
        qWarning().noquote() << "the site did not load:" << loaded.errorOutput;
    return loaded.output.object();
}

// Each picture's thumbnail, by the picture's file name, as the labels
// show them: the link to the picture around the thumbnail.
QHash<QString, QString> thumbnailsOfPictures(const QJsonObject &site)
{
    static const QRegularExpression cell(
        QStringLiteral("<a href=\"[^\"]*/([^/\"]+)\"><img [^>]*src=\"thumbnails/([0-9a-f]{32})\\.jpg\""));
    QHash<QString, QString> thumbnails;
    for (const QJsonValue &entry : site.value(QStringLiteral("labels")).toArray()) {
        auto matches = cell.globalMatch(entry.toArray().at(4).toString());
        while (matches.hasNext()) {
            const QRegularExpressionMatch match = matches.next();
            thumbnails.insert(match.captured(1), match.captured(2));
        }
    }
    return thumbnails;
}

// A picture's standing: greater is newer; ties go to `tieBreak`, greater first.
struct Newest {
    bool dated = false;
    qint64 day = 0;
    int tieBreak = 0;
    QString thumbnail;

    bool newerThan(const Newest &other) const
    {
        if (dated != other.dated)
            return dated;
        if (day != other.day)
            return day > other.day;
        return tieBreak > other.tieBreak;
    }
};

// Of a group: equal dates go to the later place (the group lists equal
// dates in the order of the lines).
std::optional<Newest> newestOfGroup(const TreeGroup &group, const QHash<QString, QString> &thumbnails)
{
    std::optional<Newest> newest;
    for (int place = 0; place < group.places.size(); ++place) {
        const TreePlace &at = group.places[place];
        if (at.picture < 0 || group.spot == spotWithoutPictures)
            continue;
        const Newest candidate{at.date.isValid(), at.date.isValid() ? at.date.toJulianDay() : 0, place,
                               thumbnails.value(pictureName(at.picture))};
        if (!newest || candidate.newerThan(*newest))
            newest = candidate;
    }
    return newest;
}

// The hex name of a tile's thumbnail `number`, "" for none (-1): the
// names stand in one string, 22 base64url digits each.
QString tileName(const QJsonObject &pictures, int number)
{
    if (number < 0)
        return {};
    const QString names = pictures.value(QStringLiteral("names")).toString();
    if (names.size() < (number + 1) * 22)
        return QStringLiteral("(no name %1)").arg(number);
    return QString::fromLatin1(
        QByteArray::fromBase64(names.mid(number * 22, 22).toLatin1(), QByteArray::Base64UrlEncoding).toHex());
}

// The thumbnail a tile gives the item at `index` of `listName`, or "" for none.
QString tilePicture(const QJsonObject &tile, const QString &listName, int index)
{
    const QJsonObject pictures = tile.value(QStringLiteral("pictures")).toObject();
    return tileName(pictures, pictures.value(listName).toArray().at(index).toInt(-1));
}

bool near(double a, double b)
{
    return std::abs(a - b) < 1e-6;
}

}

class TestPublishClusterPictures : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void pinsAndClustersShowTheNewestPicture_data();
    void pinsAndClustersShowTheNewestPicture();
    void noThumbnailsNamesNoPictures();
};

void TestPublishClusterPictures::initTestCase()
{
    if (const QString tool = missingPictureTool(); !tool.isEmpty())
        QSKIP(qPrintable(tool + QStringLiteral(" is not installed")));
    if (!nodeAvailable())
        QSKIP("node is not installed");
}

void TestPublishClusterPictures::pinsAndClustersShowTheNewestPicture_data()
{
    QTest::addColumn<quint32>("seed");
    QTest::newRow("seed 1") << 1u;
    QTest::newRow("seed 2") << 2u;
    QTest::newRow("seed 3") << 3u;
}

void TestPublishClusterPictures::pinsAndClustersShowTheNewestPicture()
{
    QFETCH(quint32, seed);
    TestTree tree{"work/"};
    QString error;
    const QList<TreeGroup> treeGroups = writeTree(tree, seed, error);
    QVERIFY2(!treeGroups.isEmpty(), qPrintable(error));
    const PlacesRun run = runPlaces({QStringLiteral("publish"), meldDistance, QStringLiteral("photos"),
                                     QStringLiteral("site")},
                                    tree.path());
    QVERIFY2(run.finished && run.exitCode == 0, run.standardError.constData());
    const QJsonObject site = loadSite(tree.filePath(QStringLiteral("site")));
    QVERIFY(!site.isEmpty());
    const QHash<QString, QString> thumbnails = thumbnailsOfPictures(site);
    QCOMPARE(thumbnails.size(), pictureCount);
    const int lastZoom = site.value(QStringLiteral("site")).toObject().value(QStringLiteral("lastZoom")).toInt();
    const QJsonArray tiles = site.value(QStringLiteral("tiles")).toArray();

    // The tree's groups by the number the site gives them, found by where
    // they stand: as a pin in the file of the zoom from which each stands
    // alone, or spread from a cluster that no zoom parts.
    QHash<int, int> treeGroupOf;
    const auto groupAt = [&](double latitude, double longitude) {
        for (int k = 0; k < treeGroups.size(); ++k)
            if (near(treeGroups[k].latitude, latitude) && near(treeGroups[k].longitude, longitude))
                return k;
        return -1;
    };
    const auto checkGroup = [&](const QJsonArray &pin, const QString &shown) {
        const int k = groupAt(pin.at(1).toDouble(), pin.at(2).toDouble());
        QVERIFY2(k >= 0, qPrintable(pin.at(3).toString()));
        QVERIFY2(!treeGroupOf.contains(pin.at(0).toInt()), qPrintable(pin.at(3).toString()));
        treeGroupOf.insert(pin.at(0).toInt(), k);
        const std::optional<Newest> newest = newestOfGroup(treeGroups[k], thumbnails);
        QCOMPARE(shown, newest ? newest->thumbnail : QString());
    };
    for (const QJsonValue &value : tiles) {
        const QJsonObject tile = value.toObject();
        const QJsonArray groups = tile.value(QStringLiteral("groups")).toArray();
        for (int index = 0; index < groups.size(); ++index)
            checkGroup(groups[index].toArray(), tilePicture(tile, QStringLiteral("groups"), index));
        if (tile.value(QStringLiteral("z")).toInt() != lastZoom)
            continue;
        const QJsonArray clusters = tile.value(QStringLiteral("clusters")).toArray();
        const QJsonArray members = tile.value(QStringLiteral("pictures")).toObject().value(QStringLiteral("members")).toArray();
        int spread = 0;
        for (const QJsonValue &cluster : clusters) {
            const QJsonArray spreadGroups = cluster.toArray().at(4).toArray();
            if (spreadGroups.isEmpty())
                continue;
            const QJsonArray spreadPictures = members.at(spread++).toArray();
            for (int k = 0; k < spreadGroups.size(); ++k) {
                checkGroup(spreadGroups[k].toArray(),
                           tileName(tile.value(QStringLiteral("pictures")).toObject(), spreadPictures.at(k).toInt(-1)));
            }
        }
    }
    QCOMPARE(treeGroupOf.size(), treeGroups.size());

    // The sets of groups a cluster may be: a bunch, a spot, the world; a
    // cluster is one of them when it has its count and stands in its box.
    struct GroupSet {
        QList<int> numbers;
        double south = 90, west = 180, north = -90, east = -180;
        std::optional<Newest> newest;
        int checked = 0;
    };
    QList<GroupSet> sets(std::size(spots) * (bunchesPerSpot + 1) + 1);
    for (auto number = treeGroupOf.cbegin(); number != treeGroupOf.cend(); ++number) {
        const TreeGroup &group = treeGroups[number.value()];
        for (const int set : {group.spot * (bunchesPerSpot + 1) + group.bunch, group.spot * (bunchesPerSpot + 1) + bunchesPerSpot,
                              int(sets.size()) - 1}) {
            GroupSet &into = sets[set];
            into.numbers << number.key();
            into.south = std::min(into.south, group.latitude);
            into.north = std::max(into.north, group.latitude);
            into.west = std::min(into.west, group.longitude);
            into.east = std::max(into.east, group.longitude);
            std::optional<Newest> newest = newestOfGroup(group, thumbnails);
            if (!newest)
                continue;
            // Between groups, equal dates go to the lower group number.
            newest->tieBreak = -number.key();
            if (!into.newest || newest->newerThan(*into.newest))
                into.newest = newest;
        }
    }
    int clustersChecked = 0;
    for (const QJsonValue &value : tiles) {
        const QJsonObject tile = value.toObject();
        const QJsonArray clusters = tile.value(QStringLiteral("clusters")).toArray();
        for (int index = 0; index < clusters.size(); ++index) {
            const QJsonArray cluster = clusters[index].toArray();
            const int count = cluster.at(0).toInt();
            const double latitude = cluster.at(1).toDouble();
            const double longitude = cluster.at(2).toDouble();
            for (GroupSet &set : sets) {
                if (count != set.numbers.size() || latitude < set.south - 1e-9 || latitude > set.north + 1e-9
                    || longitude < set.west - 1e-9 || longitude > set.east + 1e-9)
                    continue;
                QCOMPARE(tilePicture(tile, QStringLiteral("clusters"), index),
                         set.newest ? set.newest->thumbnail : QString());
                ++set.checked;
                ++clustersChecked;
            }
        }
    }
    // Each bunch and spot is one cluster at several zooms at least.
    for (const GroupSet &set : sets.mid(0, sets.size() - 1))
        QVERIFY2(set.checked >= 2, qPrintable(QStringLiteral("a set of %1 groups was checked %2 times")
                                                  .arg(set.numbers.size())
                                                  .arg(set.checked)));
    QVERIFY(clustersChecked > 20);
}

void TestPublishClusterPictures::noThumbnailsNamesNoPictures()
{
    TestTree tree{"work/"};
    QString error;
    QVERIFY2(!writeTree(tree, 1, error).isEmpty(), qPrintable(error));
    const PlacesRun run = runPlaces({QStringLiteral("publish"), QStringLiteral("--no-thumbnails"), meldDistance,
                                     QStringLiteral("photos"), QStringLiteral("site")},
                                    tree.path());
    QVERIFY2(run.finished && run.exitCode == 0, run.standardError.constData());
    const QJsonArray tiles = loadSite(tree.filePath(QStringLiteral("site"))).value(QStringLiteral("tiles")).toArray();
    QVERIFY(!tiles.isEmpty());
    for (const QJsonValue &tile : tiles)
        QVERIFY(!tile.toObject().contains(QStringLiteral("pictures")));
}

QTEST_GUILESS_MAIN(TestPublishClusterPictures)
#include "tst_publish_cluster_pictures.moc"
