// geofold-places publish through the real binary on generated trees, the
// site read back by node as the page reads it: the labels are geofold's own
// entries byte for byte, every group stands once in the tiles of the last
// zoom as the page reads them, as locs.js has it, the counts of every zoom
// add up, each item is in the file the documented rule names, no tile file
// is empty, the tiles do not depend on the number of threads, hostile titles stay text, links resolve to the real files, a
// foreign SITE is refused, and publishing again switches whole versions,
// removes old ones without following a link out of the site, names what
// it could not remove, and never leaves a half-written site; the date files count, at every
// zoom and for any range of days, the groups with a place dated in it.

#include "places_process.h"
#include "support/node_script.h"
#include "support/ordinary_user.h"
#include "support/test_tree.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QLocale>
#include <QDate>
#include <QScopeGuard>
#include <QSet>
#include <QStandardPaths>
#include <QTest>
#include <QUrl>

#include <cmath>

namespace {

// Titles go unescaped into the ";"-separated lines of location.info, so none of these holds a ";"
// or a newline. Either would end the field or the line early, and the title read back would no
// longer match the one kept in TreePlace.
const QStringList hostileTitles{
    QStringLiteral("</script><script>alert(1)</script>"),
    QStringLiteral("'), alert(1), ('"),
    QStringLiteral("\"quoted\" & <b>bold</b>"),
    QStringLiteral("back\\slash \\u0041"),
    QStringLiteral("line\u2028separator\u2029"),
    QStringLiteral("Caf\u00e9 \u00e1rv\u00edzt\u0171r\u0151 \U0001F30D"),
    QStringLiteral("${alert(1)} `tick`"),
};

// Each name stands for one level of a path, so none holds a "/". In a link, "#", "?" and "%" would
// cut the address or start an escape unless encoded, and "javascript:x" at its start would read as
// a scheme.
const QStringList hostileFolders{
    QStringLiteral("a#b"),          QStringLiteral("50% off"), QStringLiteral("what?x=1"),
    QStringLiteral("javascript:x"), QStringLiteral("sp ace"),  QStringLiteral("\u00fcn\u00efc\u00f6de"),
    QStringLiteral("back\\slash"),  QStringLiteral("it's"),    QStringLiteral("<b>&amp;"),
};

// Degrees, with no range enforced: the random tree also keeps spots at latitude 95.5, which are
// off the map.
struct Spot {
    double latitude;
    double longitude;
};

// Cities where places crowd, on every side of the equator and of Greenwich,
// and by the date line (but short of it: the places off the map are only
// those far beyond the pole, so that none melds with one on the map).
const Spot spots[] = {{47.4979, 19.0402}, {-34.6037, -58.3816}, {-33.8688, 151.2093},
                      {61.2181, -149.9003}, {0.001, -0.001},    {-16.5, 179.88}};

// Fixed notation with six decimals keeps a small value readable as a plain number: 0.00001 is
// written 0.000010, where the default format would give 1e-05. Equal doubles give equal text, so a
// repeated spot is written identically.
QString coordinate(double value)
{
    return QString::number(value, 'f', 6);
}

// Lets the ordinary user publish the tree's photos/a into a site it makes
// in disk/: the folders root's tests make are root's alone.
bool openToPublisher(const TestTree &tree)
{
    // Every folder on the way down must be opened, since a user who cannot enter the tree reaches
    // nothing below it. disk gets all permissions for everyone because the ordinary user has to
    // create the site folder inside it. The result is false as soon as one step fails.
    return openToOrdinaryUser(tree.path()) && openToOrdinaryUser(tree.filePath(QStringLiteral("photos")))
           && openToOrdinaryUser(tree.filePath(QStringLiteral("photos/a")))
           && QFile(tree.filePath(QStringLiteral("disk"))).setPermissions(QFileDevice::Permissions(0x7777));
}

// A place as the random tree wrote it.
struct TreePlace {
    QString folder; // below photos
    QString title;
    QString date; // yyyy-MM-dd, or empty
    // Worked out from the latitude alone, which is enough because the longitudes the random tree
    // writes stay within 180 degrees either way.
    bool onTheMap = true;
};

// A random tree under <tree>/photos: folders of a few places each, most in
// crowds around the spots, some anywhere, some at the very spot of an
// earlier place (so that no zoom parts them), a few off the map.
QList<TreePlace> writeRandomTree(TestTree &tree, quint32 seed, int placeCount)
{
    // The generator is seeded, so the same seed and count give the same tree on every run and a
    // failing row can be repeated. An empty list means that a file could not be written; callers
    // check for it before they go on.
    QList<TreePlace> treePlaces;
    QRandomGenerator random(seed);
    QList<Spot> written;
    int place = 0;
    int folderNumber = 0;
    // The count is checked in both loops: the inner check cuts the last folder short so that
    // exactly placeCount places are written. A count of 1 gives one folder with one line.
    while (place < placeCount) {
        QString folder = QStringLiteral("photos");
        const int depth = random.bounded(3);
        for (int level = 0; level < depth; ++level)
            folder += QLatin1Char('/')
                      + (random.bounded(4) == 0 ? hostileFolders[random.bounded(qsizetype(hostileFolders.size()))]
                                                : QStringLiteral("f%1").arg(random.bounded(20)));
        // The running number makes every folder path unique, even when the random levels above it
        // repeat, so no location.info is written over an earlier one.
        folder += QStringLiteral("/trip %1").arg(folderNumber++);
        QString lines;
        const int places = 1 + random.bounded(8);
        for (int index = 0; index < places && place < placeCount; ++index, ++place) {
            Spot at;
            // Out of 100, about 60 places fall in the crowds, 25 anywhere, 12 on an earlier spot
            // and 3 off the map. While nothing has been written yet there is no earlier spot to
            // repeat, so a draw of 85 to 96 then also goes off the map.
            const int kind = random.bounded(100);
            if (kind < 60) {
                const Spot &spot = spots[random.bounded(int(std::size(spots)))];
                // The shift runs from -0.1 to 0.1 degrees, about 11 km north or south. Around
                // 0.001,-0.001 that puts places on both sides of the equator and of Greenwich,
                // while 179.88 reaches 179.98 at most and stays short of the date line.
                at = {spot.latitude + (random.generateDouble() - 0.5) * 0.2,
                      spot.longitude + (random.generateDouble() - 0.5) * 0.2};
            } else if (kind < 85) {
                at = {random.generateDouble() * 160 - 80, random.generateDouble() * 360 - 180};
            } else if (kind < 97 && !written.isEmpty()) {
                // The earlier spot may itself be one off the map, which is why onTheMap is taken
                // from the latitude below and not from the kind drawn here.
                at = written[random.bounded(qsizetype(written.size()))];
            } else {
                at = {95.5, random.generateDouble() * 100};
            }
            written.append(at);
            // A numbered title is unique in the tree, but a hostile one can recur in many places.
            // A title alone therefore does not identify a place; the search test joins it with the
            // date and folder.
            const QString title = random.bounded(5) == 0 ? hostileTitles[random.bounded(qsizetype(hostileTitles.size()))]
                                                         : QStringLiteral("Place %1").arg(place);
            // Days stop at 28, so every month has the day drawn and each date is valid. Years run
            // from 2000 to 2019, the span the ranges of the date test start in. About one place in
            // six has an empty date field.
            const QString date = random.bounded(6) == 0
                                     ? QString()
                                     : QStringLiteral("%1-%2-%3")
                                           .arg(2000 + random.bounded(20))
                                           .arg(1 + random.bounded(12), 2, 10, QLatin1Char('0'))
                                           .arg(1 + random.bounded(28), 2, 10, QLatin1Char('0'));
            lines += QStringLiteral("%1;%2;%3,%4").arg(title, date, coordinate(at.latitude), coordinate(at.longitude));
            // Seven characters are "photos/", so "photos/f3/trip 5" is kept as "f3/trip 5", the
            // form in which the search hits name a folder.
            treePlaces.append({folder.mid(7), title, date, at.latitude <= 90});
            if (random.bounded(3) == 0)
                lines += QStringLiteral(";pic%1.jpg").arg(index);
            lines += QLatin1Char('\n');
        }
        if (!tree.writeFile(folder + QStringLiteral("/location.info"), lines.toUtf8()))
            return {};
        // A line names a picture by its index, which is below places, so every picture named
        // exists. When the count cuts the folder short, a few pictures are written that no line
        // names.
        for (int picture = 0; picture < places; ++picture) {
            if (!tree.writeFile(folder + QStringLiteral("/pic%1.jpg").arg(picture), QByteArray()))
                return {};
        }
    }
    return treePlaces;
}

// The words a place is found by: runs of letters and digits, in lower case.
QStringList wordsOf(const QString &text)
{
    QStringList words;
    QString word;
    for (const char32_t code : text.toUcs4()) {
        if (QChar::isLetterOrNumber(code)) {
            word += QString::fromUcs4(&code, 1).toLower();
            continue;
        }
        if (!word.isEmpty())
            words << word;
        word.clear();
    }
    // A word that runs to the end of the text has no separator after it to store it, so it is
    // added here.
    if (!word.isEmpty())
        words << word;
    return words;
}

// Runs load_site.js on the site and returns the object it prints, with the labels, tiles, dates,
// search files and addresses the tests compare. When the script does not run, the reason is logged
// and the object is empty, so callers check isEmpty() or compare a field that would then be
// missing. The page address is passed on only when given.
QJsonObject loadSite(const QString &site, const QString &pageAddress = QString())
{
    QStringList arguments{site};
    if (!pageAddress.isEmpty())
        arguments << pageAddress;
    const NodeResult loaded = runNodeScript(QStringLiteral("load_site.js"), arguments);
    if (!loaded.ran) {
        qWarning().noquote() << "the site did not load:" << loaded.errorOutput;
        return {};
    }
    return loaded.output.object();
}

// The edges count as on the map: a latitude of 90 or a longitude of -180 passes, 95.5 does not,
// nor does a value that is not a number.
bool onTheMap(double latitude, double longitude)
{
    return std::isfinite(latitude) && std::isfinite(longitude) && std::abs(latitude) <= 90
           && std::abs(longitude) <= 180;
}

// Every file below `folder` with a digest of its bytes, by relative path.
QMap<QString, QByteArray> filesOf(const QString &folder)
{
    // The map is ordered by path, so two folders can be compared with == or by their keys. Hidden
    // files are included, links to folders are not descended into, and empty folders leave no
    // trace. A file that cannot be opened is left out, so it shows as a missing key.
    QMap<QString, QByteArray> files;
    QDirIterator entries(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (entries.hasNext()) {
        const QString path = entries.next();
        QFile file(path);
        if (file.open(QIODevice::ReadOnly))
            files.insert(QDir(folder).relativeFilePath(path),
                         QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256));
    }
    return files;
}

// Empty when site.js cannot be read.
QString siteScript(const QString &site)
{
    QFile file(site + QStringLiteral("/site.js"));
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// The names come back sorted, so expected lists must be sorted too. A link to a folder is listed
// like a folder, which lets the tests see a planted link that was not removed.
QStringList versionsOf(const QString &site)
{
    return QDir(site + QStringLiteral("/data")).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
}

// Relative paths in the arguments are resolved from work. The prefix is a command put before the
// binary, such as taskset or the one that switches to an ordinary user; empty runs it directly.
PlacesRun publish(const QStringList &arguments, const QString &work, const QStringList &prefix = {})
{
    return runPlaces(QStringList{QStringLiteral("publish")} + arguments, work, testEnvironment(), prefix);
}

// A random tree, geofold's locs.js of it and the site published from it at
// the same distance, read back by node: where the checks of a site's data
// against geofold's groups start.
struct PublishedTree {
    // The tree is a member, so it stays in place for as long as the markers and the JSON read from
    // it are being compared.
    TestTree tree{"work/"};
    LoadedMarkers markers;
    // All that node read of the site, and its site.js.
    QJsonObject loaded;
    // The "site" object of loaded, kept apart because the tests read its totals and zooms many
    // times.
    QJsonObject figures;
};

// Fails the running test when a step fails. geofold's absolute links
// without file:// are the base URL followed by the path below the tree, so
// its labels and the site's must be the same bytes.
void publishRandomTree(PublishedTree &published, quint32 seed, int places, const QString &distance)
{
    // A failing QVERIFY returns from this function only and the calling test would run on with
    // half-filled data. Callers must therefore check currentTestFailed() right after the call. The
    // results go into an argument because these macros need a function that returns nothing.
    QVERIFY(!writeRandomTree(published.tree, seed, places).isEmpty());
    const QString photos = published.tree.filePath(QStringLiteral("photos"));
    const QString work = published.tree.filePath(QStringLiteral("work"));
    const QString site = published.tree.filePath(QStringLiteral("site"));
    // An empty distance adds no argument at all, so both programs use their own default. The same
    // list goes to both, since groups melded at different distances could not be compared.
    QStringList distanceArgument;
    if (!distance.isEmpty())
        distanceArgument << distance;
    // geofold runs in work, where the next step looks for locs.js, and not in photos or in the
    // site folder.
    const GeofoldRun geofold = runGeofold(QStringList{QStringLiteral("-q"), QStringLiteral("-w"), photos} + distanceArgument, work);
    QVERIFY2(geofold.finished && geofold.exitCode == 0, geofold.standardError.constData());
    published.markers = loadMarkers(work + QStringLiteral("/locs.js"));
    QVERIFY2(published.markers.loaded, qPrintable(published.markers.error));
    const PlacesRun run =
        publish(distanceArgument
                    + QStringList{QStringLiteral("--no-thumbnails"), QStringLiteral("--base-url"), photos, photos, site},
                work);
    QVERIFY2(run.finished && run.exitCode == 0, run.standardError.constData());
    published.loaded = loadSite(site);
    QVERIFY(!published.loaded.isEmpty());
    published.figures = published.loaded.value(QStringLiteral("site")).toObject();
}

}

// No test keeps state in the class: each builds its own tree, so they can run alone or in any
// order. A slot ending in _data gives the rows for the test of the same name, which runs once per
// row.
class TestPublish : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void sitesAreGeofoldsGroups_data();
    void sitesAreGeofoldsGroups();
    void datesCountEachRangeExactly_data();
    void datesCountEachRangeExactly();
    void searchFindsEveryPlace();
    void tilesDoNotDependOnThreads();
    void linksResolveToTheFiles();
    void foreignSitesAreRefused_data();
    void foreignSitesAreRefused();
    void publishingAgainSwitchesWholeVersions_data();
    void publishingAgainSwitchesWholeVersions();
    void twoPublishesAtOnceTakeTurns();
    void failedWritesLeaveTheOldSite_data();
    void failedWritesLeaveTheOldSite();
};

// Qt Test calls this before all other slots, and a skip here skips every test of the class.
// Without it each test would fail when it loads a site.
void TestPublish::initTestCase()
{
    if (!nodeAvailable())
        QSKIP("node is not installed; the site's files are read by node");
}

void TestPublish::sitesAreGeofoldsGroups_data()
{
    // Each row has its own fixed seed, so the rows do not share a tree. An empty distance stands
    // for the default, and the row of a single place covers a site where nothing can cluster.
    QTest::addColumn<quint32>("seed");
    QTest::addColumn<int>("places");
    QTest::addColumn<QString>("distance");
    QTest::newRow("no melding") << 1u << 600 << QStringLiteral("-d=0");
    QTest::newRow("half a kilometre") << 2u << 900 << QStringLiteral("-d=0.5");
    QTest::newRow("default") << 3u << 900 << QString();
    QTest::newRow("fifty kilometres") << 4u << 700 << QStringLiteral("-d=50");
    QTest::newRow("one place") << 5u << 1 << QStringLiteral("-d=0");
}

// Labels and markers are matched by position, and the tiles name a group by its number in that
// same list. The labels are therefore compared first, in order; then the tiles' pins are checked
// against the markers they point to.
void TestPublish::sitesAreGeofoldsGroups()
{
    QFETCH(quint32, seed);
    QFETCH(int, places);
    QFETCH(QString, distance);
    PublishedTree published;
    publishRandomTree(published, seed, places, distance);
    // publishRandomTree can fail without ending this test, and the loops below would then compare
    // empty lists.
    if (QTest::currentTestFailed())
        return;
    const LoadedMarkers &markers = published.markers;
    const QJsonObject &loaded = published.loaded;
    const QJsonObject &figures = published.figures;

    // The labels: geofold's entries, every one.
    const QJsonArray labels = loaded.value(QStringLiteral("labels")).toArray();
    // The equal sizes also keep the index into markers within range in the loop below.
    QCOMPARE(labels.size(), markers.markers.size());
    QCOMPARE(figures.value(QStringLiteral("allGroups")).toInteger(), markers.markers.size());
    QCOMPARE(figures.value(QStringLiteral("places")).toInteger(), places);
    int onMap = 0;
    // A label is an array of the title, latitude, longitude, number and label HTML, in that order.
    for (qsizetype group = 0; group < labels.size(); ++group) {
        const QJsonArray entry = labels.at(group).toArray();
        const LoadedMarker &marker = markers.markers[group];
        QCOMPARE(entry.at(0).toString(), marker.title);
        QCOMPARE(entry.at(1).toDouble(), marker.latitude);
        QCOMPARE(entry.at(2).toDouble(), marker.longitude);
        QCOMPARE(entry.at(3).toDouble(), marker.number);
        QCOMPARE(entry.at(4).toString(), marker.label);
        onMap += onTheMap(marker.latitude, marker.longitude);
    }
    // The groups on the map and those left out must make up all groups: with 100 markers of which
    // 3 lie at latitude 95.5, groups is 97 and the leftOut count 3.
    QCOMPARE(figures.value(QStringLiteral("groups")).toInteger(), onMap);
    QCOMPARE(figures.value(QStringLiteral("leftOut")).toObject().value(QStringLiteral("count")).toInteger(),
             markers.markers.size() - onMap);

    // The tiles, read as the page reads them: at zoom z the clusters of z's
    // files and the groups of the files of every zoom up to z. So at every
    // zoom the counts add up, and at the last zoom every group on the map
    // stands once, with locs.js's pin; every item in its rule's file.
    const int lastZoom = figures.value(QStringLiteral("lastZoom")).toInt();
    const int closestZoom = figures.value(QStringLiteral("closestZoom")).toInt();
    // Tiles may stop before the closest zoom, so the two values are kept apart: the last zoom
    // bounds the tile files, the closest zoom bounds where a cluster can part.
    QVERIFY(lastZoom >= 0 && lastZoom <= closestZoom);
    // Three tallies filled by the tile loop: the groups inside clusters for each zoom, the groups
    // that stand alone from a zoom on, and how often each group appears at the last zoom. The sums
    // after the loop rest on them.
    QMap<int, qint64> clusteredAtZoom;
    QMap<int, qint64> aloneFromZoom;
    QMap<qint64, int> seenAtLastZoom;
    // A pin holds the group's number, latitude, longitude and title. A failed check leaves only
    // the lambda, so the loops go on, but the test is already marked as failed. The number is
    // checked before it is used as an index.
    const auto checkPin = [&](const QJsonArray &pin) {
        const qint64 group = pin.at(0).toInteger();
        QVERIFY(group >= 0 && group < markers.markers.size());
        const LoadedMarker &marker = markers.markers[group];
        QCOMPARE(pin.at(1).toDouble(), marker.latitude);
        QCOMPARE(pin.at(2).toDouble(), marker.longitude);
        QCOMPARE(pin.at(3).toString(), marker.title);
        ++seenAtLastZoom[group];
    };
    for (const QJsonValue &value : loaded.value(QStringLiteral("tiles")).toArray()) {
        const QJsonObject tile = value.toObject();
        const int zoom = tile.value(QStringLiteral("z")).toInt();
        QVERIFY2(zoom <= lastZoom, "a tile beyond the last zoom");
        // A tile's place on disk must follow from its own numbers: with z 5, r 2, x 1 and y 0 the
        // folder is "5" and the file "2-1-0.js".
        QCOMPARE(tile.value(QStringLiteral("folder")).toString(), QString::number(zoom));
        const QString region = QStringLiteral("%1-%2-%3")
                                   .arg(tile.value(QStringLiteral("r")).toInt())
                                   .arg(tile.value(QStringLiteral("x")).toInt())
                                   .arg(tile.value(QStringLiteral("y")).toInt());
        QCOMPARE(tile.value(QStringLiteral("file")).toString(), region + QStringLiteral(".js"));
        const QJsonArray itemRegions = tile.value(QStringLiteral("itemRegions")).toArray();
        QVERIFY2(!itemRegions.isEmpty(), "a tile file that holds nothing");
        // Each item's own region must be the region in the file name; an item in a neighbouring
        // file would still be counted, so the sums below would not show it.
        for (const QJsonValue &itemRegion : itemRegions)
            QCOMPARE(itemRegion.toString(), region);
        // A cluster holds its count, latitude, longitude and parting zoom, and a list of member
        // pins when it does not part even at the closest zoom.
        for (const QJsonValue &clusterValue : tile.value(QStringLiteral("clusters")).toArray()) {
            const QJsonArray cluster = clusterValue.toArray();
            const qint64 count = cluster.at(0).toInteger();
            const int partingZoom = cluster.at(3).toInt();
            QVERIFY(count >= 2);
            // A cluster still stands at its own zoom, so it can part only at a later one. The
            // value closestZoom + 1 means that it never parts: if the closest zoom were 18, such a
            // cluster would carry 19.
            QVERIFY(partingZoom > zoom && partingZoom <= closestZoom + 1);
            QVERIFY(onTheMap(cluster.at(1).toDouble(), cluster.at(2).toDouble()));
            clusteredAtZoom[zoom] += count;
            // A cluster that never parts can stand in the files of several zooms, so its members
            // are tallied at the last zoom only; otherwise they would be seen more than once. A
            // cluster at the last zoom that did part later would leave its groups unseen and fail
            // the size check below.
            if (partingZoom > closestZoom && zoom == lastZoom) {
                const QJsonArray members = cluster.at(4).toArray();
                QCOMPARE(members.size(), count);
                for (const QJsonValue &member : members)
                    checkPin(member.toArray());
            }
        }
        // A lone group is written once, at the zoom where it first stands alone, and the page
        // keeps showing it at every closer zoom. It is therefore tallied here whatever the zoom of
        // its file.
        for (const QJsonValue &pin : tile.value(QStringLiteral("groups")).toArray()) {
            aloneFromZoom[zoom] += 1;
            checkPin(pin.toArray());
        }
    }
    // Lone groups carry over from zoom to zoom while clusters count for their own zoom only. With
    // 10 groups on the map, zoom 0 may have 8 in clusters and 2 alone, and zoom 1 then 5 in
    // clusters and 3 more alone: 8 + 2 and 5 + 5 both give 10.
    qint64 aloneSoFar = 0;
    for (int zoom = 0; zoom <= lastZoom; ++zoom) {
        aloneSoFar += aloneFromZoom.value(zoom);
        QCOMPARE(clusteredAtZoom.value(zoom) + aloneSoFar, qint64(onMap));
    }
    // The size shows that no group is missing and the loop that none stands twice; neither check
    // would be enough by itself.
    QCOMPARE(seenAtLastZoom.size(), onMap);
    for (auto seen = seenAtLastZoom.cbegin(); seen != seenAtLastZoom.cend(); ++seen)
        QCOMPARE(seen.value(), 1);
}

void TestPublish::datesCountEachRangeExactly_data()
{
    // Both rows need groups with places on several days, since the test builds ranges from such
    // groups and fails when it finds too few.
    QTest::addColumn<quint32>("seed");
    QTest::addColumn<int>("places");
    QTest::addColumn<QString>("distance");
    QTest::newRow("groups of many dates") << 11u << 900 << QStringLiteral("-d=50");
    QTest::newRow("half a kilometre") << 12u << 700 << QStringLiteral("-d=0.5");
}

// Each date file's counts, read as documented, against the groups of
// locs.js: at every zoom, for ranges of every length that start and end on
// any day, the clusters' counts under the range (histogram minus pairs)
// and the lone groups with a day in it add up to the groups on the map
// with a place dated in the range.
void TestPublish::datesCountEachRangeExactly()
{
    QFETCH(quint32, seed);
    QFETCH(int, places);
    QFETCH(QString, distance);
    PublishedTree published;
    publishRandomTree(published, seed, places, distance);
    if (QTest::currentTestFailed())
        return;
    const LoadedMarkers &markers = published.markers;
    const QJsonObject &loaded = published.loaded;
    const QJsonObject &figures = published.figures;

    // The days of each group on the map, read from its label's dates.
    const QRegularExpression labelDate(QStringLiteral("</h2>(\\d{4}) (\\w+) (\\d{2})</a>"));
    // One list per marker, in marker order, so that a group's number in the date files is its
    // index here. The list is empty for a group off the map or without dates, and such a group
    // then matches no range.
    QList<QList<qint64>> groupDays;
    QMap<int, qint64> yearCounts;
    for (const LoadedMarker &marker : markers.markers) {
        QList<qint64> days;
        if (onTheMap(marker.latitude, marker.longitude)) {
            for (const QRegularExpressionMatch &match : labelDate.globalMatch(marker.label)) {
                // Month names are looked up in the C locale, so the language of the machine does
                // not matter. An unknown name leaves the month at 13, which the check after the
                // loop reports.
                int month = 1;
                while (month <= 12 && QLocale::c().monthName(month) != match.captured(2))
                    ++month;
                QVERIFY2(month <= 12, qPrintable(match.captured(0)));
                // Days are counted on the scale of the date files. The same number is taken off
                // here and from the first day of the ranges, and added back where a year is
                // needed, so all three must change together.
                days << QDate(match.captured(1).toInt(), month, match.captured(3).toInt()).toJulianDay() - 1721425;
            }
            // Two places of a group on the same day count as one day, as in the date files. The
            // lists compared further down and the pairs of neighbouring days both need the days
            // sorted and distinct.
            std::sort(days.begin(), days.end());
            days.erase(std::unique(days.begin(), days.end()), days.end());
            // A set counts a group once per year: days in May 2004, August 2004 and June 2007 add
            // one to 2004 and one to 2007.
            QSet<int> years;
            for (const qint64 day : days)
                years.insert(QDate::fromJulianDay(day + 1721425).year());
            for (const int year : years)
                ++yearCounts[year];
        }
        // Appended for every marker, with days or without; skipping the empty ones would shift the
        // index of all later groups.
        groupDays << days;
    }
    const QJsonArray years = figures.value(QStringLiteral("years")).toArray();
    QCOMPARE(years.size(), yearCounts.size());
    for (const QJsonValue &year : years)
        QCOMPARE(year.toArray().at(1).toInteger(), yearCounts.value(year.toArray().at(0).toInt()));

    // Date files are keyed by folder and file name, the same name as the tile they belong to, so
    // each tile can look up its own.
    QMap<QString, QJsonObject> datesOf;
    for (const QJsonValue &value : loaded.value(QStringLiteral("dates")).toArray()) {
        const QJsonObject dated = value.toObject();
        datesOf.insert(dated.value(QStringLiteral("folder")).toString() + QLatin1Char('/')
                           + dated.value(QStringLiteral("file")).toString(),
                       dated);
    }
    const QJsonArray tiles = loaded.value(QStringLiteral("tiles")).toArray();
    // Equal counts, with the lookup of every tile below, show that each tile has its date file and
    // that none is left over.
    QCOMPARE(datesOf.size(), tiles.size());

    QRandomGenerator random(seed);
    // Both ends of a range are included. The first 20 random ranges last up to 60 days and the
    // next 20 up to 3000; they start anywhere in the 7320 days from the start of 2000.
    QList<std::pair<qint64, qint64>> ranges;
    const qint64 first = QDate(2000, 1, 1).toJulianDay() - 1721425;
    for (int k = 0; k < 40; ++k) {
        const qint64 from = first + random.bounded(20 * 366);
        ranges.append({from, from + random.bounded(k < 20 ? 60 : 3000)});
    }
    // Ranges that end on a group's consecutive days, and a day inside them.
    for (const QList<qint64> &days : groupDays) {
        // Stepping by two takes separate pairs of neighbouring days from a group. Each pair adds
        // three ranges, so from the 40 random ones the list grows to 160 at most.
        for (qsizetype k = 0; k + 1 < days.size() && ranges.size() < 160; k += 2) {
            // The first range holds both days, so the group is in the histogram twice and must be
            // corrected. The second just misses the earlier day and the third the later one, so
            // there this pair must not be subtracted.
            ranges.append({days[k], days[k + 1]});
            ranges.append({days[k] + 1, days[k + 1]});
            ranges.append({days[k], days[k + 1] - 1});
        }
    }
    // The 40 random ranges leave at least 21 pairs to be found, or the correction for groups of
    // several days would hardly be tested.
    QVERIFY2(ranges.size() > 100, "too few groups of several days");
    const auto groupInRange = [](const QList<qint64> &days, const std::pair<qint64, qint64> &range) {
        return std::any_of(days.begin(), days.end(), [&](qint64 day) { return day >= range.first && day <= range.second; });
    };
    const int lastZoom = figures.value(QStringLiteral("lastZoom")).toInt();
    for (const auto &range : ranges) {
        // The truth to compare with: each group counts once, however many of its days fall in the
        // range.
        qint64 expected = 0;
        for (const QList<qint64> &days : groupDays)
            expected += groupInRange(days, range);
        // Declared outside the zoom loop because a lone group, once shown, also stands at all
        // closer zooms.
        qint64 aloneSoFar = 0;
        for (int zoom = 0; zoom <= lastZoom; ++zoom) {
            qint64 counted = 0;
            for (const QJsonValue &value : tiles) {
                const QJsonObject tile = value.toObject();
                if (tile.value(QStringLiteral("z")).toInt() != zoom)
                    continue;
                const QString name = tile.value(QStringLiteral("folder")).toString() + QLatin1Char('/')
                                     + tile.value(QStringLiteral("file")).toString();
                QVERIFY2(datesOf.contains(name), qPrintable(name + QStringLiteral(" has no date file")));
                const QJsonObject dated = datesOf.value(name);
                const QJsonArray clusters = tile.value(QStringLiteral("clusters")).toArray();
                const QJsonArray clusterDates = dated.value(QStringLiteral("clusters")).toArray();
                // Dates and clusters are matched by position in their files, so the lists must be
                // equally long.
                QCOMPARE(clusterDates.size(), clusters.size());
                for (const QJsonValue &clusterValue : clusterDates) {
                    // The histogram is a flat list of day steps and counts, each step added to the
                    // day before. [100, 2, 5, 1] means two groups with a place on day 100 and one
                    // on day 105.
                    const QJsonArray histogram = clusterValue.toArray().at(0).toArray();
                    const QJsonArray pairs = clusterValue.toArray().at(1).toArray();
                    qint64 day = 0;
                    for (qsizetype at = 0; at + 1 < histogram.size(); at += 2) {
                        day += histogram.at(at).toInteger();
                        if (day >= range.first && day <= range.second)
                            counted += histogram.at(at + 1).toInteger();
                    }
                    // Pairs are triples of a step to the first day, the gap to the second and a
                    // count. A group with days 100 and 105 is in the histogram twice; for the
                    // range 100 to 105 the triple [100, 5, 1] takes one off. With n days in range
                    // a group has n counts and n - 1 neighbouring pairs, so one remains.
                    qint64 pairFirst = 0;
                    for (qsizetype at = 0; at + 2 < pairs.size(); at += 3) {
                        pairFirst += pairs.at(at).toInteger();
                        const qint64 pairSecond = pairFirst + pairs.at(at + 1).toInteger();
                        if (pairFirst >= range.first && pairSecond <= range.second)
                            counted -= pairs.at(at + 2).toInteger();
                    }
                }
                // A group's entry is its number followed by day steps: [7, 100, 5] is group 7 with
                // days 100 and 105. The days must equal those read from the label, so an error is
                // caught here before it only shows as a wrong sum.
                QHash<qint64, QList<qint64>> datedGroups;
                for (const QJsonValue &groupValue : dated.value(QStringLiteral("groups")).toArray()) {
                    const QJsonArray steps = groupValue.toArray();
                    QList<qint64> days;
                    qint64 dayOfGroup = 0;
                    for (qsizetype at = 1; at < steps.size(); ++at)
                        days << (dayOfGroup += steps.at(at).toInteger());
                    QCOMPARE(days, groupDays.value(steps.at(0).toInteger()));
                    datedGroups.insert(steps.at(0).toInteger(), days);
                }
                // A pin without dates has no entry, and the empty list it gets is in no range.
                for (const QJsonValue &pin : tile.value(QStringLiteral("groups")).toArray())
                    aloneSoFar += groupInRange(datedGroups.value(pin.toArray().at(0).toInteger()), range);
            }
            QCOMPARE(counted + aloneSoFar, expected);
        }
    }
}

// Checks the search files in both directions: first that every hit listed is true, then that every
// word of every place on the map leads to its hit. The first loop also collects the hits the
// second one looks up.
void TestPublish::searchFindsEveryPlace()
{
    TestTree tree{"work/"};
    // More than a key's worth of places, all titled "Place", so that keys split.
    const QList<TreePlace> places = writeRandomTree(tree, 13, 5000);
    QVERIFY(!places.isEmpty());
    const QString site = tree.filePath(QStringLiteral("site"));
    const PlacesRun run = publish({QStringLiteral("-d=5"), QStringLiteral("photos"), site}, tree.path());
    QVERIFY2(run.finished && run.exitCode == 0, run.standardError.constData());
    const QJsonObject loaded = loadSite(site);
    QVERIFY(!loaded.isEmpty());
    const QJsonArray labels = loaded.value(QStringLiteral("labels")).toArray();
    const QJsonObject search = loaded.value(QStringLiteral("search")).toObject();
    QStringList keys;
    for (const QJsonValue &key : search.value(QStringLiteral("keys")).toArray())
        keys << key.toString();
    const QJsonObject files = search.value(QStringLiteral("files")).toObject();

    // Every hit is a member of its group, at its group's pin.
    QSet<QString> hitsFound;
    // Counts the files marked as split, as the bool adds 0 or 1.
    int splitKeys = 0;
    for (auto file = files.begin(); file != files.end(); ++file) {
        const QJsonObject part = file.value().toObject();
        const QJsonArray hits = part.value(QStringLiteral("hits")).toArray();
        // A file may list fewer hits than its total, which the second half of the test allows for.
        QVERIFY(hits.size() <= part.value(QStringLiteral("total")).toInt());
        splitKeys += part.value(QStringLiteral("split")).toBool();
        for (const QJsonValue &value : hits) {
            // A hit holds the group's number, title, date, folder, latitude and longitude. The
            // position is the pin of the group and not the place's own, so it is compared with the
            // label's.
            const QJsonArray hit = value.toArray();
            const QJsonArray entry = labels.at(hit.at(0).toInt()).toArray();
            const QString title = hit.at(1).toString();
            // toHtmlEscaped() leaves the apostrophe alone while the labels write it as &#39;. It
            // is replaced after the escaping, since the "&" would otherwise be escaped again.
            QVERIFY2(entry.at(4).toString().contains(QStringLiteral("<h2>") + title.toHtmlEscaped().replace(QLatin1Char('\''), QStringLiteral("&#39;")) + QStringLiteral("</h2>")),
                     qPrintable(title));
            QCOMPARE(hit.at(4).toDouble(), entry.at(1).toDouble());
            QCOMPARE(hit.at(5).toDouble(), entry.at(2).toDouble());
            QVERIFY(QFileInfo(tree.filePath(QStringLiteral("photos/") + hit.at(3).toString())).isDir());
            // Newlines join the parts because no title or folder of the tree holds one, so
            // different hits cannot run together into the same text. The lookups below must build
            // the text in the same order.
            hitsFound.insert(file.key() + QLatin1Char('\n') + title + QLatin1Char('\n') + hit.at(2).toString()
                             + QLatin1Char('\n') + hit.at(3).toString());
        }
    }
    QVERIFY2(splitKeys > 0, "no key was split");

    // Every word of every place on the map leads to a key whose file names it,
    // unless the file is one of the few too large to hold every hit.
    int checked = 0;
    for (const TreePlace &place : places) {
        // Only the innermost folder's name is searched for: for "f3/trip 12" the words are "trip"
        // and "12", and "f3" is not expected to lead here.
        const QString folderName = place.folder.section(QLatin1Char('/'), -1);
        for (const QString &word : wordsOf(place.title) + wordsOf(folderName)) {
            // The longest listed key that starts the word is the one to open. With the keys "pl"
            // and "place", the word "place" leads to "place" and "plan" to "pl".
            QString key;
            for (const QString &listed : keys) {
                if (word.startsWith(listed) && listed.size() > key.size())
                    key = listed;
            }
            // A place off the map must not be found under any of its words. A word without a key
            // is fine here, as no place on the map may share it.
            if (!place.onTheMap) {
                QVERIFY2(key.isEmpty() || !hitsFound.contains(key + QLatin1Char('\n') + place.title + QLatin1Char('\n') + place.date + QLatin1Char('\n') + place.folder), qPrintable(place.title));
                continue;
            }
            QVERIFY2(!key.isEmpty(), qPrintable(word));
            const QJsonObject part = files.value(key).toObject();
            // A split key passes longer words on to longer keys, so only a word equal to the key
            // may end here. Any other word landing here would be missing its longer key.
            if (part.value(QStringLiteral("split")).toBool()) {
                QCOMPARE(word, key);
                continue;
            }
            // A file cut short does not say which hits it dropped, so a missing one proves
            // nothing.
            if (part.value(QStringLiteral("hits")).toArray().size() < part.value(QStringLiteral("total")).toInt())
                continue;
            QVERIFY2(hitsFound.contains(key + QLatin1Char('\n') + place.title + QLatin1Char('\n') + place.date
                                        + QLatin1Char('\n') + place.folder),
                     qPrintable(word + QStringLiteral(" of ") + place.title + QStringLiteral(" in ") + place.folder));
            ++checked;
        }
    }
    // Guards the skips above: if most words ended at split or shortened files, the loop would pass
    // while checking almost nothing.
    QVERIFY(checked > places.size());
}

void TestPublish::tilesDoNotDependOnThreads()
{
    if (QStandardPaths::findExecutable(QStringLiteral("taskset")).isEmpty())
        QSKIP("taskset is not installed");
    TestTree tree{"work/"};
    QVERIFY(!writeRandomTree(tree, 7, 6000).isEmpty());
    const QString photos = tree.filePath(QStringLiteral("photos"));
    const QString work = tree.filePath(QStringLiteral("work"));
    QMap<QString, QByteArray> tiles[2];
    // The first run may use every processor; the second is pinned to processor 0 by taskset. Tree,
    // arguments and working folder are the same, so only the processors at hand differ.
    const QStringList prefixes[2] = {{}, {QStringLiteral("taskset"), QStringLiteral("-c"), QStringLiteral("0")}};
    for (int run = 0; run < 2; ++run) {
        const QString site = tree.filePath(QStringLiteral("site%1").arg(run));
        const PlacesRun published = publish({QStringLiteral("-d=0.05"), photos, site}, work, prefixes[run]);
        QVERIFY2(published.finished && published.exitCode == 0, published.standardError.constData());
        const QStringList versions = versionsOf(site);
        // Each run publishes to a new site, so there is exactly one version, and first() names it
        // without knowing how it is called.
        QCOMPARE(versions.size(), 1);
        tiles[run] = filesOf(site + QStringLiteral("/data/") + versions.first() + QStringLiteral("/tiles"));
    }
    // Two empty maps would be equal as well, so a fair number of files is required first. The keys
    // are compared before the digests so that a file that is extra or missing is told apart from
    // one that differs.
    QVERIFY(tiles[0].size() > 20);
    QCOMPARE(tiles[0].keys(), tiles[1].keys());
    QVERIFY(tiles[0] == tiles[1]);
}

void TestPublish::linksResolveToTheFiles()
{
    // The site folder has a space in its name and exists beforehand, empty. Publishing into it
    // succeeds without --force.
    TestTree tree{"work/", "the site/"};
    QVERIFY(!writeRandomTree(tree, 11, 300).isEmpty());
    // A place in photos itself makes a link to the top of the tree, which the last check of the
    // test waits for. The random places all lie in folders below it.
    QVERIFY(tree.writeFile(QStringLiteral("photos/location.info"), "Root place;2001-01-01;10,10;pic0.jpg\n"));
    QVERIFY(tree.writeFile(QStringLiteral("photos/pic0.jpg"), QByteArray()));
    const QString site = tree.filePath(QStringLiteral("the site"));
    const PlacesRun run = publish({QStringLiteral("photos"), QStringLiteral("the site")}, tree.path());
    QVERIFY2(run.finished && run.exitCode == 0, run.standardError.constData());
    // Relative links only have a meaning against the address of their page. The address is given
    // fully encoded, so the space in the folder's name reaches node as %20.
    const QJsonObject loaded =
        loadSite(site, QUrl::fromLocalFile(site + QStringLiteral("/index.html")).toString(QUrl::FullyEncoded));
    QVERIFY(!loaded.isEmpty());
    const QJsonArray addresses = loaded.value(QStringLiteral("addresses")).toArray();
    // Makes sure the loop below has links to check, since it would pass on an empty list.
    QVERIFY(addresses.size() > 600);
    bool rootSeen = false;
    for (const QJsonValue &value : addresses) {
        const QJsonObject address = value.toObject();
        const QString path = address.value(QStringLiteral("path")).toString();
        QVERIFY2(!address.value(QStringLiteral("address")).toString().startsWith(QLatin1Char('/')),
                 "links are relative");
        QVERIFY2(QFileInfo::exists(path), qPrintable(address.value(QStringLiteral("address")).toString()
                                                     + QStringLiteral(" names ") + path));
        // The tree's pictures are empty files: no thumbnail, so every
        // address leads into the tree.
        QVERIFY2(QDir::cleanPath(path).startsWith(tree.filePath(QStringLiteral("photos"))), qPrintable(path));
        // cleanPath() drops a slash at the end, so a link to the folder counts whether or not it
        // is written with one.
        rootSeen |= QDir::cleanPath(path) == tree.filePath(QStringLiteral("photos"));
    }
    QVERIFY(rootSeen);
}

void TestPublish::foreignSitesAreRefused_data()
{
    QTest::addColumn<bool>("force");
    QTest::newRow("refused") << false;
    QTest::newRow("forced") << true;
}

void TestPublish::foreignSitesAreRefused()
{
    // The user's own file is read back before the rows part ways, because it must survive a forced
    // publish as well as a refused one.
    QFETCH(bool, force);
    TestTree tree{"photos/location.info << Lake;2009-06-03;47.5,19.0", "mine/notes.txt << my own words"};
    QStringList arguments{QStringLiteral("photos"), QStringLiteral("mine")};
    if (force)
        arguments.prepend(QStringLiteral("--force"));
    const PlacesRun run = publish(arguments, tree.path());
    QVERIFY(run.finished);
    QFile notes(tree.filePath(QStringLiteral("mine/notes.txt")));
    QVERIFY(notes.open(QIODevice::ReadOnly));
    QCOMPARE(notes.readAll(), QByteArray("my own words"));
    if (!force) {
        QCOMPARE(run.exitCode, 1);
        QVERIFY2(run.standardError.contains("holds files and no published site"), run.standardError.constData());
        QVERIFY2(run.standardError.contains("--force"), run.standardError.constData());
        // Hidden entries are listed too, so a refused run that left a marker or a temporary file
        // behind would fail here.
        QCOMPARE(QDir(tree.filePath(QStringLiteral("mine"))).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList{QStringLiteral("notes.txt")});
        return;
    }
    QCOMPARE(run.exitCode, 0);
    // This marker is what the forced run adds at the top of the folder; the publish after it
    // succeeds without --force.
    QVERIFY(QFileInfo::exists(tree.filePath(QStringLiteral("mine/.geofold-site"))));
    QCOMPARE(loadSite(tree.filePath(QStringLiteral("mine"))).value(QStringLiteral("site")).toObject().value(QStringLiteral("groups")).toInt(), 1);
    // Once published into, the folder is a site: no --force needed again.
    const PlacesRun again = publish({QStringLiteral("photos"), QStringLiteral("mine")}, tree.path());
    QVERIFY2(again.finished && again.exitCode == 0, again.standardError.constData());
}

void TestPublish::publishingAgainSwitchesWholeVersions_data()
{
    // What stands in the oldest version, or beside it, when it is removed.
    QTest::addColumn<QString>("planted");
    QTest::newRow("only what publish wrote") << QString();
    QTest::newRow("a link in it to a folder outside the site") << QStringLiteral("link inside");
    QTest::newRow("a link among the versions to a folder outside") << QStringLiteral("link as a version");
    QTest::newRow("an entry the publisher cannot remove") << QStringLiteral("unremovable");
}

void TestPublish::publishingAgainSwitchesWholeVersions()
{
    QFETCH(QString, planted);
    TestTree tree{"photos/a/location.info << Lake;2009-06-03;47.5,19.0", "disk/",
                  "outside/kept.txt << not the site's", "outside/inner/deep.txt << nor this"};
    const QString site = tree.filePath(QStringLiteral("disk/site"));
    // Taken before anything is published, so that it is the state the files behind the links must
    // still have at the end.
    const QMap<QString, QByteArray> outside = filesOf(tree.filePath(QStringLiteral("outside")));
    QStringList prefix;
    if (planted == QLatin1String("unremovable")) {
        // Root removes anything; the failure needs an ordinary user.
        const QString why = whyNoOrdinaryUser();
        if (!why.isEmpty())
            QSKIP(qPrintable(why));
        // The site has to be created by the same ordinary user from the first round on; what root
        // had created, that user could not replace later.
        prefix = ordinaryUserPrefix();
        QVERIFY(openToPublisher(tree));
    }
    QStringList seen;
    QMap<QString, QMap<QString, QByteArray>> contents;
    QString stays; // the oldest version, when it cannot go
    // Two versions are kept, so the third round is the first that has one to remove. The planted
    // entry goes in just before it, when the oldest version exists and nothing has tried to remove
    // it yet.
    for (int round = 0; round < 3; ++round) {
        const QString folder = QStringLiteral("photos/b%1").arg(round);
        QVERIFY(tree.writeFile(folder + QStringLiteral("/location.info"),
                               QStringLiteral("Round %1;2010-01-01;-33.8,%2\n").arg(round).arg(150 + round).toUtf8()));
        QVERIFY(openToOrdinaryUser(tree.filePath(folder)));
        if (round == 2 && !planted.isEmpty()) {
            // The version is stored as "data/", the folder's name and one closing character.
            // mid(5) and chopped(1) take these off and leave the name as it stands below data.
            const QString oldest = site + QStringLiteral("/data/") + seen[0].mid(5).chopped(1);
            const QString target = tree.filePath(QStringLiteral("outside"));
            if (planted == QLatin1String("link inside")) {
                // Removing the version must take away the link itself and leave the folder it
                // points to alone.
                QVERIFY(QFile::link(target, oldest + QStringLiteral("/outside")));
            } else if (planted == QLatin1String("link as a version")) {
                // The expected list below never holds this name, so the link must be gone after
                // the publish although its target stays.
                QVERIFY(QFile::link(target, site + QStringLiteral("/data/20000101-000000-0000")));
            } else {
                // A folder of the version that its owner may no longer change.
                const QStringList folders = QDir(oldest).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
                QVERIFY(!folders.isEmpty());
                stays = oldest + QLatin1Char('/') + folders.first();
                // Without write permission on the folder its owner cannot delete the entries in
                // it, so the version holding it cannot be removed either.
                QVERIFY(QFile(stays).setPermissions(QFileDevice::ReadOwner | QFileDevice::ExeOwner));
            }
        }
        const PlacesRun run = publish({QStringLiteral("photos"), site}, tree.path(), prefix);
        QVERIFY2(run.finished && run.exitCode == 0, run.standardError.constData());
        const QJsonObject loaded = loadSite(site);
        const QString version = loaded.value(QStringLiteral("site")).toObject().value(QStringLiteral("version")).toString();
        QVERIFY(version.startsWith(QLatin1String("data/")));
        // The rounds follow each other closely, yet each must get a name of its own; a reused name
        // would mix two versions in one folder.
        QVERIFY(!seen.contains(version));
        // Lake and one place per round so far: 2 labels after the first publish, 4 after the
        // third. The round places lie a degree of longitude apart, too far to meld at the default
        // distance.
        QCOMPARE(loaded.value(QStringLiteral("labels")).toArray().size(), 2 + round);
        seen << version;
        const QString name = version.mid(5).chopped(1);
        // Kept for the next round, which checks that publishing again did not touch a single byte
        // of the version before.
        contents.insert(name, filesOf(site + QStringLiteral("/data/") + name));
        // The new version and the one before stay, whole; older ones go.
        QStringList expected{name};
        if (round > 0) {
            const QString before = seen[round - 1].mid(5).chopped(1);
            expected << before;
            QVERIFY(filesOf(site + QStringLiteral("/data/") + before) == contents.value(before));
        }
        if (!stays.isEmpty()) {
            // Named with the entry that stayed, and the rest of the site whole.
            const QString oldest = site + QStringLiteral("/data/") + seen[0].mid(5).chopped(1);
            // The folder is followed by "/" in the text looked for, so the message must name an
            // entry inside it and not just the folder. The publish itself still succeeds: its exit
            // code was checked above.
            const QByteArray told = QStringLiteral("could not remove the old version %1 (cannot remove %2/")
                                        .arg(oldest, stays)
                                        .toUtf8();
            QVERIFY2(run.standardError.contains(told) && run.standardError.contains("Permission denied"),
                     run.standardError.constData());
            expected << seen[0].mid(5).chopped(1);
        } else {
            QVERIFY2(!run.standardError.contains("could not remove"), run.standardError.constData());
        }
        expected.sort();
        QCOMPARE(versionsOf(site), expected);
    }
    // What a link pointed to is left whole.
    QVERIFY(filesOf(tree.filePath(QStringLiteral("outside"))) == outside);
    // Had filesOf() found nothing at the start, the comparison above would hold for two empty
    // maps.
    QCOMPARE(outside.size(), 2);
}

void TestPublish::twoPublishesAtOnceTakeTurns()
{
    TestTree tree;
    // A large tree makes each publish last long enough for the two to overlap.
    QVERIFY(!writeRandomTree(tree, 17, 30000).isEmpty());
    const QString site = tree.filePath(QStringLiteral("site"));
    QProcess publishes[2];
    // Both are started before either is waited for; waiting inside this loop would run them one
    // after the other.
    for (QProcess &publish : publishes) {
        publish.setProcessEnvironment(testEnvironment());
        publish.setWorkingDirectory(tree.path());
        publish.start(placesBinary(), {QStringLiteral("publish"), QStringLiteral("--no-thumbnails"),
                                       QStringLiteral("-d=0"), QStringLiteral("photos"), site});
    }
    for (QProcess &publish : publishes) {
        QVERIFY(publish.waitForFinished(120000));
        // The exit status is checked too, since the exit code means nothing after a crash.
        QVERIFY2(publish.exitStatus() == QProcess::NormalExit && publish.exitCode() == 0,
                 publish.readAllStandardError().constData());
    }
    // Each publish whole: the later one's site, and the earlier one kept
    // beside it as the version before.
    const QStringList versions = versionsOf(site);
    // Exactly two versions: neither run removed or wrote into the other's. Which of them finished
    // last is not known, so the current one only has to be among the two.
    QCOMPARE(versions.size(), 2);
    const QJsonObject loaded = loadSite(site);
    QVERIFY(!loaded.isEmpty());
    const QString current = loaded.value(QStringLiteral("site")).toObject().value(QStringLiteral("version")).toString();
    QVERIFY(versions.contains(current.mid(5).chopped(1)));
    const QMap<QString, QByteArray> files[2] = {filesOf(site + QStringLiteral("/data/") + versions[0]),
                                                filesOf(site + QStringLiteral("/data/") + versions[1])};
    // Both runs read the same tree, so a file missing from one version would mean a half-written
    // one. The search keys are asked for by name so that two empty versions cannot pass.
    QCOMPARE(files[0].keys(), files[1].keys());
    QVERIFY(files[0].contains(QStringLiteral("search/keys.js")));
}

void TestPublish::failedWritesLeaveTheOldSite_data()
{
    QTest::addColumn<QString>("failure");
    QTest::newRow("read-only site") << QStringLiteral("read-only");
    QTest::newRow("full disk") << QStringLiteral("full disk");
}

void TestPublish::failedWritesLeaveTheOldSite()
{
    QFETCH(QString, failure);
    TestTree tree{"photos/a/location.info << Lake;2009-06-03;47.5,19.0", "disk/"};
    // The site lies one level below disk, so the small file system can be mounted on disk and the
    // site created inside it by publish itself.
    const QString disk = tree.filePath(QStringLiteral("disk"));
    const QString site = disk + QStringLiteral("/site");
    QStringList prefix;
    bool mounted = false;
    if (failure == QLatin1String("full disk")) {
        if (!runningAsRoot())
            QSKIP("a full disk is a small tmpfs, which only root can mount");
        // execute() returns the exit code of mount, so anything but 0, a missing program included,
        // ends in the skip below.
        mounted = QProcess::execute(QStringLiteral("mount"),
                                    {QStringLiteral("-t"), QStringLiteral("tmpfs"), QStringLiteral("-o"),
                                     QStringLiteral("size=4m"), QStringLiteral("tmpfs"), disk}) == 0;
        if (!mounted)
            QSKIP("no tmpfs could be mounted here");
    } else {
        const QString why = whyNoOrdinaryUser();
        if (!why.isEmpty())
            QSKIP(qPrintable(why));
        prefix = ordinaryUserPrefix();
        QVERIFY(openToPublisher(tree));
    }
    // Any failing check from here on returns from the test, and the guard still unmounts. It is
    // declared after the tree, so it runs before the tree is destroyed.
    const auto unmount = qScopeGuard([&] {
        if (mounted)
            QProcess::execute(QStringLiteral("umount"), {disk});
    });
    const PlacesRun first = publish({QStringLiteral("photos"), site}, tree.path(), prefix);
    QVERIFY2(first.finished && first.exitCode == 0, first.standardError.constData());
    const QString script = siteScript(site);
    // Holds the hidden files as well, so a temporary file left by the failed publish would show in
    // the comparison at the end.
    const QMap<QString, QByteArray> before = filesOf(site);

    if (failure == QLatin1String("full disk")) {
        // Far more labels than the disk holds.
        QByteArray lines;
        // 3000 titles of 2000 bytes are 6 MB of text before any markup, against a disk of 4 MB.
        // The photos are not on that disk, so writing this file still works.
        const QByteArray longTitle(2000, 'x');
        for (int place = 0; place < 3000; ++place)
            lines += longTitle + ";2010-01-01;" + QByteArray::number(place * 0.001) + ",10\n";
        QVERIFY(tree.writeFile(QStringLiteral("photos/b/location.info"), lines));
    } else {
        QVERIFY(tree.writeFile(QStringLiteral("photos/b/location.info"), "Pier;2010-01-01;-33.8,151.2\n"));
        QVERIFY(openToOrdinaryUser(tree.filePath(QStringLiteral("photos/b"))));
        const QFileDevice::Permissions readOnly = QFileDevice::ReadOwner | QFileDevice::ExeOwner
                                                  | QFileDevice::ReadGroup | QFileDevice::ExeGroup
                                                  | QFileDevice::ReadOther | QFileDevice::ExeOther;
        // site.js lies in the site folder and the versions in data, so both lose write permission.
        // With only one of them locked, part of a publish could still be written.
        QVERIFY(QFile(site).setPermissions(readOnly));
        QVERIFY(QFile(site + QStringLiteral("/data")).setPermissions(readOnly));
    }
    const PlacesRun second = publish({QStringLiteral("photos"), site}, tree.path(), prefix);
    QVERIFY(second.finished);
    QCOMPARE(second.exitCode, 1);
    QVERIFY2(second.standardError.contains("is as it was"), second.standardError.constData());
    // site.js names the version the page loads, so it is compared first and as text, where a
    // difference can be read; the digests below cover everything else.
    QCOMPARE(siteScript(site), script);
    QVERIFY(filesOf(site) == before);
    // The old site must also still load, with Lake as its only label and nothing of the places
    // added since.
    QCOMPARE(loadSite(site).value(QStringLiteral("labels")).toArray().size(), 1);
}

// The tests need no window system, so the main function made here sets up an application without
// one.
QTEST_GUILESS_MAIN(TestPublish)
#include "tst_publish.moc"
