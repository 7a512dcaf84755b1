// geofold-places import --track through the real binary: pictures without
// GPS, tagged by the test with the exiv2 command, placed on GPX tracks that
// the test writes. Every expected position comes from the test's own linear
// interpolation in latitude and longitude between the fixture's points
// around the picture's time, and must lie within 1 m of the written one.

#include "picture_maker.h"
#include "places_process.h"
#include "support/test_tree.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QStandardPaths>
#include <QTest>
#include <QThread>

#include <cmath>

namespace {

// 2024-05-01T08:00:00Z: fixture times are seconds after it.
const QDateTime trackStart(QDate(2024, 5, 1), QTime(8, 0), Qt::UTC);

// The fields are filled by position in onPathA() and onPathB(), so their order matters. Within a
// segment the points must rise strictly in time, because interpolated() divides by the time
// between neighbours.
struct FixturePoint {
    double seconds;
    double latitude;
    double longitude;
};
using FixtureSegment = QList<FixturePoint>;
using FixtureTrack = QList<FixtureSegment>;

// Rounding to whole milliseconds comes before adding, so 320.5 becomes 320500 ms and the text
// 2024-05-01T08:05:20.500Z. The Z comes from trackStart being in UTC.
QString gpxTime(double seconds)
{
    return trackStart.addMSecs(std::llround(seconds * 1000)).toString(Qt::ISODateWithMs);
}

// A winding path, so that a point taken from the wrong pair of neighbours
// lands far from the right one.
FixturePoint onPathA(int minute)
{
    // Minute 5, for example, gives 300 s at about 47.00995, 19.01315. The sine and cosine bend the
    // path while the last term moves it steadily east, so equal positions do not recur at
    // different minutes.
    return {minute * 60.0, 47.0 + 0.01 * std::sin(minute / 3.0), 19.0 + 0.01 * std::cos(minute / 4.0) + 0.002 * minute};
}

FixturePoint onPathB(int second)
{
    // The division is between integers, so the last term switches between 0 and 0.0003 degrees
    // (about 33 m) every 10 s. At 300 s the latitude is 47.0230 and at 310 s it is 47.0234, so a
    // moment taken from the wrong pair misses by far more than 1 m.
    return {double(second), 47.02 + 0.00001 * second + 0.0003 * (second / 10 % 2), 19.03 - 0.000013 * second};
}

// A phone's track: minutes 0 to 10 and 20 to 30 in one segment (a gap of
// ten minutes inside it), minutes 33 to 45 in a second.
FixtureTrack dayTrack()
{
    FixtureSegment first;
    FixtureSegment second;
    // Minutes 0 to 10 and 20 to 30 are 11 points each, and the second segment adds 13. These are
    // the "35 points in 2 segments" that the tests look for in the messages, so a change here must
    // be carried there.
    for (int minute = 0; minute <= 30; ++minute)
        if (minute <= 10 || minute >= 20)
            first.append(onPathA(minute));
    for (int minute = 33; minute <= 45; ++minute)
        second.append(onPathA(minute));
    return {first, second};
}

// A watch's track overlapping the phone's: every 10 s from 08:04 to 08:07.
FixtureTrack watchTrack()
{
    FixtureSegment only;
    // Both ends are included, which gives 19 points. The last one, at 420 s, falls on the phone's
    // point of minute 7, and the tie in placesOnTheTracks_data() depends on that.
    for (int second = 240; second <= 420; second += 10)
        only.append(onPathB(second));
    return {only};
}

// The track as GPX 1.1 with a route and a waypoint before it, which give no
// positions, or as GPX 1.0. `extraPoints` go into the first segment as written.
QByteArray gpxOf(const FixtureTrack &track, bool version10 = false, const QByteArray &extraPoints = {})
{
    QByteArray text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    // The waypoint and route times lie before 08:00 on purpose: a reader that took them for track
    // points would place early.jpg, whose moment is 07:55:00. The 1.0 form has neither of them.
    text += version10 ? "<gpx version=\"1.0\" creator=\"test\" xmlns=\"http://www.topografix.com/GPX/1/0\">\n"
                      : "<gpx version=\"1.1\" creator=\"test\" xmlns=\"http://www.topografix.com/GPX/1/1\">\n"
                        " <wpt lat=\"47.1\" lon=\"19.1\"><time>2024-05-01T07:55:00Z</time></wpt>\n"
                        " <rte><rtept lat=\"47.2\" lon=\"19.2\"><time>2024-05-01T07:50:00Z</time></rtept>"
                        "<rtept lat=\"47.3\" lon=\"19.3\"><time>2024-05-01T07:59:50Z</time></rtept></rte>\n";
    text += " <trk><name>day</name>\n";
    for (qsizetype segment = 0; segment < track.size(); ++segment) {
        text += "  <trkseg>\n";
        // The extra points come before the segment's own, so they stand ahead of 08:00 in the file
        // whatever times they carry.
        if (segment == 0)
            text += extraPoints;
        // Nine decimals of a degree are about 0.1 mm, so rounding in the file takes nothing
        // noticeable from the 1 m tolerance.
        for (const FixturePoint &point : track[segment])
            text += QStringLiteral("   <trkpt lat=\"%1\" lon=\"%2\"><ele>120.5</ele><time>%3</time></trkpt>\n")
                        .arg(point.latitude, 0, 'f', 9)
                        .arg(point.longitude, 0, 'f', 9)
                        .arg(gpxTime(point.seconds))
                        .toUtf8();
        text += "  </trkseg>\n";
    }
    return text + " </trk>\n</gpx>\n";
}

// The standard interpolation, linear in latitude and longitude between the
// points of one segment around the moment.
bool interpolated(const FixtureTrack &track, double seconds, double &latitude, double &longitude)
{
    // Pairs are formed inside one segment only, so a moment between two segments returns false and
    // leaves both outputs as they were. No limit on the gap is applied here: 900 s lies between
    // the points at 600 and 1200 s and gives the position halfway.
    for (const FixtureSegment &segment : track)
        for (qsizetype at = 0; at + 1 < segment.size(); ++at) {
            const FixturePoint &from = segment[at];
            const FixturePoint &to = segment[at + 1];
            // Both ends count as inside. A moment exactly on a point is usually met as the end of
            // the earlier pair, with a share of 1, and the last point of a segment can be reached
            // only that way.
            if (seconds < from.seconds || seconds > to.seconds)
                continue;
            const double share = (seconds - from.seconds) / (to.seconds - from.seconds);
            latitude = from.latitude + share * (to.latitude - from.latitude);
            longitude = from.longitude + share * (to.longitude - from.longitude);
            return true;
        }
    return false;
}

// The haversine formula on a sphere of radius 6371 km. It stays accurate for the very short
// distances compared here, where a formula built on the arc cosine would lose digits.
double metresBetween(double latitude1, double longitude1, double latitude2, double longitude2)
{
    constexpr double radians = M_PI / 180;
    const double a = std::pow(std::sin((latitude2 - latitude1) * radians / 2), 2)
                   + std::cos(latitude1 * radians) * std::cos(latitude2 * radians)
                         * std::pow(std::sin((longitude2 - longitude1) * radians / 2), 2);
    return 2 * 6371000.0 * std::asin(std::sqrt(a));
}

// The value decides which members of Shot the checks read: OnDay and OnWatch use the seconds, Own
// uses the latitude and longitude, and Nowhere means that the picture must have no line.
enum class Where { Nowhere, OnDay, OnWatch, Own };

// Shots are built by position in braces, so the members must keep this order. Those left out keep
// their defaults.
struct Shot {
    QString name;
    QStringList tags;            // exiv2 commands
    Where where = Where::Nowhere; // the line expected
    double seconds = 0;           // OnDay, OnWatch: the moment on that track
    double latitude = 0;          // Own
    double longitude = 0;
};

// The clock is the camera's local time and says nothing about its zone. A null argument leaves its
// tag out altogether, so without `zone` the program has to find the zone elsewhere.
QStringList takenAt(const char *clock, const char *subSeconds = nullptr, const char *zone = nullptr)
{
    QStringList tags{QStringLiteral("set Exif.Photo.DateTimeOriginal ") + QLatin1String(clock)};
    if (subSeconds != nullptr)
        tags << QStringLiteral("set Exif.Photo.SubSecTimeOriginal ") + QLatin1String(subSeconds);
    if (zone != nullptr)
        tags << QStringLiteral("set Exif.Photo.OffsetTimeOriginal ") + QLatin1String(zone);
    return tags;
}

// The tags and `seconds` state the same moment twice, once as the camera wrote it and once on the
// track, and the caller must make them agree. With +02:00, 10:05:20 and sub-seconds "5" belong to
// 320.5.
Shot onDay(const char *name, const QStringList &tags, double seconds)
{
    return {QString::fromUtf8(name), tags, Where::OnDay, seconds};
}

// Also used by largeTrackReadsAsOnOneProcessor() merely to pair a name with tags; that test does
// not look at the expected place.
Shot nowhere(const char *name, const QStringList &tags)
{
    return {QString::fromUtf8(name), tags, Where::Nowhere};
}

// A picture with its own GPS position `metresNorth` of where the day track
// is at `seconds`, taken at `clock`.
Shot withOwnGps(const char *name, const char *clock, double seconds, double metresNorth)
{
    // `seconds` must lie within a segment of the day track, since the result of interpolated() is
    // not looked at and the position would otherwise start from 0, 0.
    const FixtureTrack day = dayTrack();
    double latitude = 0;
    double longitude = 0;
    interpolated(day, seconds, latitude, longitude);
    // 111195 m is one degree of latitude on the sphere that metresBetween() uses, so 300 m become
    // about 0.0027 degrees. A negative distance moves the picture south.
    latitude += metresNorth / 111195.0;
    // The shifted position is both tagged and expected. If import replaced it with one from the
    // track, the line would be off by `metresNorth`, which shows whenever that is more than 1 m.
    return {QString::fromUtf8(name), gpsCommands(latitude, longitude) + takenAt(clock), Where::Own, 0, latitude,
            longitude};
}

struct PlacedLine {
    QByteArray date;
    double latitude = 0;
    double longitude = 0;
};

// The lines of a location file by the picture each names.
QMap<QString, PlacedLine> linesByPicture(const QString &path)
{
    // A file that cannot be opened gives an empty map, so "no line" and "no file" look alike to
    // the caller. A later line for the same picture replaces an earlier one.
    QMap<QString, PlacedLine> lines;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return lines;
    for (const QByteArray &line : file.readAll().split('\n')) {
        const QList<QByteArray> fields = line.split(';');
        // A line has four fields: folder, date, "latitude,longitude" and picture. The empty piece
        // after the last line break has just one and is dropped here.
        if (fields.size() != 4)
            continue;
        const QList<QByteArray> coordinates = fields[2].split(',');
        lines.insert(QString::fromUtf8(fields[3]),
                     {fields[1], coordinates.value(0).toDouble(), coordinates.value(1).toDouble()});
    }
    return lines;
}

QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    // The marker keeps a file that cannot be read apart from an empty one when contents are
    // compared.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// Hidden and system entries are included so that a leftover temporary file shows up as a
// difference. The keys contain the root, so two snapshots can be compared only when they are of
// the same tree; empty folders do not appear.
QMap<QString, QByteArray> snapshot(const QString &root)
{
    QMap<QString, QByteArray> files;
    QDirIterator entries(root, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (entries.hasNext()) {
        const QString path = entries.next();
        files.insert(path, fileBytes(path));
    }
    return files;
}

// TZ is changed in the environment handed to the child process alone, so the test's own time zone
// stays as it is.
QProcessEnvironment inZone(const QString &zone)
{
    QProcessEnvironment environment = testEnvironment();
    environment.insert(QStringLiteral("TZ"), zone);
    return environment;
}

}

// The data columns carry their values through Qt's meta-type system, which has to know this type.
// The macro specialises a Qt template and therefore has to stand outside the unnamed namespace.
Q_DECLARE_METATYPE(QList<Shot>)

class TestImportTracks : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void placesOnTheTracks_data();
    void placesOnTheTracks();
    void placedPicturesClusterWithGeotagged();
    void trackProblems_data();
    void trackProblems();
    void largeTrackReadsAsOnOneProcessor_data();
    void largeTrackReadsAsOnOneProcessor();
    void usageErrors_data();
    void usageErrors();

private:
    bool makePictures(const TestTree &tree, const QString &folder, const QList<Shot> &shots);
    // Path of the one untagged picture, made in initTestCase() and copied by makePictures() for
    // each shot, so that the picture is generated only once.
    QString basePicture;
    // Holds the base picture. As a member it lasts through all test functions, and its folder is
    // deleted along with the test object.
    QTemporaryDir tools;
};

void TestImportTracks::initTestCase()
{
    const QString missing = missingPictureTool();
    // A skip in initTestCase() skips all the test functions, so a machine without the tool reports
    // a skip rather than a row of failures.
    if (!missing.isEmpty())
        QSKIP(qPrintable(missing + QStringLiteral(" is not installed (tools/run-tests installs it)")));
    // Rows run the program with TZ set to Asia/Kathmandu and Europe/Lisbon. This one file is
    // checked as a sign that the zone data as a whole is installed.
    if (!QFile::exists(QStringLiteral("/usr/share/zoneinfo/Asia/Kathmandu")))
        QSKIP("the time zones are not installed (tools/run-tests installs tzdata)");
    basePicture = tools.filePath(QStringLiteral("base.jpg"));
    QString error;
    QVERIFY2(makePlainPicture(basePicture, error), qPrintable(error));
}

bool TestImportTracks::makePictures(const TestTree &tree, const QString &folder, const QList<Shot> &shots)
{
    // mkpath() also succeeds when the folder is there already.
    if (!QDir().mkpath(tree.filePath(folder)))
        return false;
    for (const Shot &shot : shots) {
        const QString path = tree.filePath(folder + QLatin1Char('/') + shot.name);
        QString error;
        // QFile::copy() never overwrites, so the names within a folder must differ. Tagging is not
        // tried when the copy fails, and the warning then shows an empty error after the name.
        if (!QFile::copy(basePicture, path) || !tagPicture(path, shot.tags, error)) {
            qWarning("%s: %s", qPrintable(shot.name), qPrintable(error));
            return false;
        }
    }
    return true;
}

void TestImportTracks::placesOnTheTracks_data()
{
    // `options` go between the first track and the folder on the command line, `machineZone`
    // becomes TZ, `zoneLine` must appear as a whole line of standard error, and `counts` only as a
    // part of it.
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QString>("machineZone");
    QTest::addColumn<QList<Shot>>("shots");
    QTest::addColumn<QByteArray>("zoneLine");
    QTest::addColumn<QByteArray>("counts");
    const QStringList plus2{"--time-zone", "+02:00"};
    const QString utc = QStringLiteral("UTC");
    const QByteArray optionZone = "time zone in day: +02:00 from --time-zone";

    // 10:05:00 at +02:00 is 08:05:00 UTC, 300 s after the start and so the point of minute 5.
    QTest::newRow("exactly on a track point")
        << plus2 << utc << QList<Shot>{onDay("a.jpg", takenAt("2024:05:01 10:05:00"), 300)} << optionZone
        << QByteArray("0 geotagged, 1 placed by the tracks (0 listed already), 0 skipped");
    // The sub-second digits are a decimal fraction, not a number of milliseconds: "5" is half a
    // second and "125" an eighth. b.jpg is 59.125 s into the last minute of the track, a share of
    // about 0.985.
    QTest::newRow("between two, to the sub-second")
        << plus2 << utc
        << QList<Shot>{onDay("a.jpg", takenAt("2024:05:01 10:05:20", "5"), 320.5),
                       onDay("b.jpg", takenAt("2024:05:01 10:44:59", "125"), 44 * 60 + 59.125)}
        << optionZone << QByteArray("2 placed by the tracks");
    // 08:31:30 falls between the last point of the first segment (minute 30) and the first of the
    // second (minute 33). b.jpg shows that the point right at the edge of the break still counts.
    QTest::newRow("across a segment break of three minutes")
        << plus2 << utc
        << QList<Shot>{nowhere("a.jpg", takenAt("2024:05:01 10:31:30")),
                       onDay("b.jpg", takenAt("2024:05:01 10:33:00"), 33 * 60)}
        << optionZone
        << QByteArray("1 placed by the tracks (0 listed already), 1 skipped (1 taken in a gap of the tracks)");
    // 08:15:00 lies in the middle of the ten minutes without points, here inside one segment and
    // with the default limit. b.jpg sits on the last point before the gap and needs no second
    // neighbour.
    QTest::newRow("in a gap larger than --max-gap")
        << plus2 << utc
        << QList<Shot>{nowhere("a.jpg", takenAt("2024:05:01 10:15:00")),
                       onDay("b.jpg", takenAt("2024:05:01 10:10:00"), 600)}
        << optionZone << QByteArray("1 skipped (1 taken in a gap of the tracks)");
    // The gap is exactly ten minutes, so this row also fixes that a gap equal to the limit is
    // allowed. The picture belongs halfway between minutes 10 and 20.
    QTest::newRow("in a gap that --max-gap allows")
        << plus2 + QStringList{"--max-gap", "10"} << utc
        << QList<Shot>{onDay("a.jpg", takenAt("2024:05:01 10:15:00"), 900)} << optionZone
        << QByteArray("1 placed by the tracks (0 listed already), 0 skipped");
    // early.jpg is at 07:55:00, the waypoint's very time and between the two route points, so
    // using either would place it. late.jpg is one second past the last point at 08:45:00, and
    // first.jpg is exactly on the first.
    QTest::newRow("before and after the track, a route and a waypoint there")
        << plus2 << utc
        << QList<Shot>{nowhere("early.jpg", takenAt("2024:05:01 09:55:00")),
                       nowhere("late.jpg", takenAt("2024:05:01 10:45:01")),
                       onDay("first.jpg", takenAt("2024:05:01 10:00:00"), 0)}
        << optionZone
        << QByteArray("1 placed by the tracks (0 listed already), 2 skipped (1 taken before the tracks, 1 taken "
                      "after the tracks)");
    // At 305 s the watch has points 5 s to either side, while the phone's are 5 s before and 55 s
    // after. phone.jpg (210 s) comes before the watch's first point at 240 s and after.jpg (450 s)
    // after its last at 420 s, so only the phone can place them.
    QTest::newRow("two overlapping tracks: the closer points")
        << plus2 + QStringList{"--track", "watch.gpx"} << utc
        << QList<Shot>{{"watch.jpg", takenAt("2024:05:01 10:05:05"), Where::OnWatch, 305},
                       // On a point of each: the track that began first.
                       onDay("tie.jpg", takenAt("2024:05:01 10:07:00"), 420),
                       onDay("phone.jpg", takenAt("2024:05:01 10:03:30"), 210),
                       onDay("after.jpg", takenAt("2024:05:01 10:07:30"), 450)}
        << optionZone << QByteArray("4 placed by the tracks");
    // 13:50:20 less 5:45 is 08:05:20, and 04:06:00 plus 4:00 is 08:06:00. Only plain.jpg has no
    // zone tag and takes +02:00, hence "2 pictures by their own".
    QTest::newRow("zone of the picture's own tag")
        << plus2 << utc
        << QList<Shot>{onDay("tagged.jpg", takenAt("2024:05:01 13:50:20", nullptr, "+05:45"), 320),
                       onDay("west.jpg", takenAt("2024:05:01 04:06:00", nullptr, "-04:00"), 360),
                       onDay("plain.jpg", takenAt("2024:05:01 10:07:00"), 420)}
        << QByteArray("time zone in day: +02:00 from --time-zone; 2 pictures by their own")
        << QByteArray("3 placed by the tracks");
    // 05:05:20 at -03:00 is 08:05:20 UTC. Read in the machine's zone, Asia/Kathmandu, it would
    // fall on the evening before, ahead of the track, so the row shows that the option wins.
    QTest::newRow("zone of --time-zone, own GPS untouched")
        << QStringList{"--time-zone", "-03:00"} << QStringLiteral("Asia/Kathmandu")
        << QList<Shot>{onDay("a.jpg", takenAt("2024:05:01 05:05:20"), 320),
                       withOwnGps("phone.jpg", "2024:05:01 05:06:00", 360, 300)}
        << QByteArray("time zone in day: -03:00 from --time-zone")
        << QByteArray("1 geotagged, 1 placed by the tracks (0 listed already), 0 skipped");
    // phone1.jpg says 11:02:00 near where the track is at 08:02:00, and phone2.jpg 11:25:30 near
    // its place at 08:25:30, so both imply +03:00. elsewhere.jpg is 50 km away and must not count.
    // With the machine's UTC, camera.jpg would come after the track.
    QTest::newRow("zone that the folder's geotagged pictures imply")
        << QStringList{} << utc
        << QList<Shot>{onDay("camera.jpg", takenAt("2024:05:01 11:05:20"), 320),
                       withOwnGps("phone1.jpg", "2024:05:01 11:02:00", 120, 40),
                       withOwnGps("phone2.jpg", "2024:05:01 11:25:30", 25 * 60 + 30, -30),
                       withOwnGps("elsewhere.jpg", "2024:05:01 18:00:00", 0, 50000)}
        << QByteArray("time zone in day: +03:00 as its 2 pictures with a position imply")
        << QByteArray("3 geotagged, 1 placed by the tracks");
    // One picture implies +03:00 (11:02 against 08:02) and the other +01:00 (09:25 against 08:25).
    // The machine's +05:45 then turns 13:50:20 into 08:05:20.
    QTest::newRow("geotagged pictures that disagree: this machine's zone")
        << QStringList{} << QStringLiteral("Asia/Kathmandu")
        << QList<Shot>{onDay("camera.jpg", takenAt("2024:05:01 13:50:20"), 320),
                       withOwnGps("phone1.jpg", "2024:05:01 11:02:00", 120, 0),
                       withOwnGps("phone2.jpg", "2024:05:01 09:25:00", 25 * 60, 0)}
        << QByteArray("time zone in day: this machine's, Asia/Kathmandu (its 2 pictures with a position disagree)")
        << QByteArray("2 geotagged, 1 placed by the tracks");
    // Lisbon is at +01:00 on this date, so 09:05:20 is 08:05:20 UTC. With its winter offset of
    // zero the picture would come after the track.
    QTest::newRow("this machine's zone, with its summer time")
        << QStringList{} << QStringLiteral("Europe/Lisbon")
        << QList<Shot>{onDay("a.jpg", takenAt("2024:05:01 09:05:20"), 320)}
        << QByteArray("time zone in day: this machine's, Europe/Lisbon") << QByteArray("1 placed by the tracks");
    // The offset is added to the clock: 10:02:10 plus 3:10 is 10:05:20, or 320 s. For b.jpg it
    // gives 10:46:01, past the end of the track, though the uncorrected 10:42:51 would lie on it.
    QTest::newRow("a camera clock that was late and one that was early")
        << plus2 + QStringList{"--time-offset", "00:03:10"} << utc
        << QList<Shot>{onDay("a.jpg", takenAt("2024:05:01 10:02:10"), 320),
                       nowhere("b.jpg", takenAt("2024:05:01 10:42:51"))}
        << optionZone << QByteArray("1 placed by the tracks (0 listed already), 1 skipped (1 taken after the tracks)");
    // A negative offset is taken off the clock: 11:05:50 less 1:00:30 is 10:05:20. The hour here
    // is a single digit, which the option accepts.
    QTest::newRow("a camera clock that was fast")
        << plus2 + QStringList{"--time-offset", "-1:00:30"} << utc
        << QList<Shot>{onDay("a.jpg", takenAt("2024:05:01 11:05:50"), 320)} << optionZone
        << QByteArray("1 placed by the tracks");
}

void TestImportTracks::placesOnTheTracks()
{
    QFETCH(QStringList, options);
    QFETCH(QString, machineZone);
    QFETCH(QList<Shot>, shots);
    TestTree tree;
    QVERIFY(tree.writeFile("day.gpx", gpxOf(dayTrack())));
    // Written for each row but read only when the row's options name it. Being GPX 1.0, it also
    // covers that version.
    QVERIFY(tree.writeFile("watch.gpx", gpxOf(watchTrack(), true)));
    QVERIFY(makePictures(tree, QStringLiteral("day"), shots));

    // --each-picture asks for a line per picture instead of per cluster, which the lookup by
    // picture name below relies on. The row's options follow day.gpx, so a --track among them
    // becomes the second track.
    const PlacesRun run = runPlaces(QStringList{"import", "--each-picture", "--track", "day.gpx"} + options
                                        + QStringList{"day"},
                                    tree.path(), inZone(machineZone));
    QVERIFY(run.finished);
    QCOMPARE(run.exitCode, 0);
    QVERIFY2(run.standardError.startsWith("track day.gpx: 35 points in 2 segments\n"), run.standardError);
    QFETCH(QByteArray, zoneLine);
    // The line breaks on both sides make this a match of the full line, so extra text such as "; 2
    // pictures by their own" fails a row that does not expect it.
    QVERIFY2(run.standardError.contains('\n' + zoneLine + '\n'), run.standardError);
    QFETCH(QByteArray, counts);
    QVERIFY2(run.standardError.contains(counts), run.standardError);

    const QMap<QString, PlacedLine> lines = linesByPicture(tree.filePath("day/location.info"));
    qsizetype expectedLines = 0;
    for (const Shot &shot : shots) {
        // For Own these are already the expected position; for the two tracks interpolated()
        // overwrites them.
        double latitude = shot.latitude;
        double longitude = shot.longitude;
        if (shot.where == Where::OnDay || shot.where == Where::OnWatch)
            QVERIFY(interpolated(shot.where == Where::OnDay ? dayTrack() : watchTrack(), shot.seconds, latitude,
                                 longitude));
        if (shot.where == Where::Nowhere) {
            QVERIFY2(!lines.contains(shot.name), qPrintable(shot.name + QStringLiteral(" was placed")));
            continue;
        }
        ++expectedLines;
        QVERIFY2(lines.contains(shot.name), qPrintable(shot.name + QStringLiteral(" has no line")));
        const PlacedLine &line = lines[shot.name];
        const double metres = metresBetween(latitude, longitude, line.latitude, line.longitude);
        QVERIFY2(metres <= 1.0, qPrintable(QStringLiteral("%1 is %2 m away").arg(shot.name).arg(metres)));
        QCOMPARE(line.date, QByteArray("2024-05-01"));
    }
    // The loop only looks up the row's own pictures. Comparing the totals also catches a line that
    // names something else.
    QCOMPARE(lines.size(), expectedLines);
}

// Placed pictures are clustered with the folder's geotagged ones as import
// clusters any: a cluster is placed by its earliest picture, and a second
// import finds every picture listed and adds nothing.
void TestImportTracks::placedPicturesClusterWithGeotagged()
{
    TestTree tree;
    QVERIFY(tree.writeFile("day.gpx", gpxOf(dayTrack())));
    // cam1.jpg and phone.jpg are taken a minute and some 350 m apart, while cam2.jpg is 42 minutes
    // later and over 5 km away. That makes two clusters.
    QVERIFY(makePictures(tree, QStringLiteral("day"),
                         {onDay("cam1.jpg", takenAt("2024:05:01 10:01:00"), 60),
                          withOwnGps("phone.jpg", "2024:05:01 10:02:00", 120, 20),
                          onDay("cam2.jpg", takenAt("2024:05:01 10:44:00"), 44 * 60)}));
    const QStringList arguments{"import", "--track", "day.gpx", "--time-zone", "+02:00", "day"};
    const PlacesRun run = runPlaces(arguments, tree.path());
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(run.standardOutput, QByteArray("day/location.info: created with 2 places\n"));
    const QList<QByteArray> lines = fileBytes(tree.filePath("day/location.info")).split('\n');
    // Two lines and the empty piece after the final line break, so the file has to end with one.
    QCOMPARE(lines.size(), 3);
    // phone.jpg is missing here because the earlier cam1.jpg stands for their common place. The
    // order is that of the lines in the file.
    const QList<std::pair<QByteArray, double>> expected{{"cam1.jpg", 60}, {"cam2.jpg", 44 * 60}};
    for (qsizetype at = 0; at < expected.size(); ++at) {
        const QList<QByteArray> fields = lines[at].split(';');
        QCOMPARE(fields.size(), 4);
        QCOMPARE(fields[0], QByteArray("day"));
        QCOMPARE(fields[1], QByteArray("2024-05-01"));
        QCOMPARE(fields[3], expected[at].first);
        double latitude = 0;
        double longitude = 0;
        QVERIFY(interpolated(dayTrack(), expected[at].second, latitude, longitude));
        const QList<QByteArray> coordinates = fields[2].split(',');
        QVERIFY(metresBetween(latitude, longitude, coordinates[0].toDouble(), coordinates[1].toDouble()) <= 1.0);
    }
    // Taken after the first import, so that the second is compared with its result, pictures
    // included.
    const QMap<QString, QByteArray> imported = snapshot(tree.path());
    const PlacesRun again = runPlaces(arguments, tree.path());
    QCOMPARE(again.exitCode, 0);
    QCOMPARE(again.standardOutput, QByteArray());
    // All three count as listed already, even phone.jpg, which has no line of its own but belongs
    // to the place of cam1.jpg.
    QVERIFY2(again.standardError.endsWith("3 pictures read, 1 geotagged, 2 placed by the tracks (3 listed already), 0 "
                                          "skipped; 0 files created, 0 extended\n"),
             again.standardError);
    QCOMPARE(snapshot(tree.path()), imported);
}

void TestImportTracks::trackProblems_data()
{
    QTest::addColumn<QByteArray>("trackFile");
    QTest::addColumn<QByteArray>("trackBytes");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QByteArray>("errors"); // with the summary's fixed part cut off

    const QByteArray clean = gpxOf(dayTrack());
    // The first two points lack a readable time; the other three have a latitude beyond 90, a
    // longitude that is no number, or no latitude. The times of those three lie around a.jpg at
    // 08:03:15, so accepting one could move its position.
    const QByteArray bad = gpxOf(dayTrack(), false,
                                 "   <trkpt lat=\"47.4\" lon=\"19.4\"><ele>1</ele></trkpt>\n"
                                 "   <trkpt lat=\"47.4\" lon=\"19.4\"><time>yesterday</time></trkpt>\n"
                                 "   <trkpt lat=\"95.0\" lon=\"19.4\"><time>2024-05-01T08:03:10Z</time></trkpt>\n"
                                 "   <trkpt lat=\"47.0\" lon=\"east\"><time>2024-05-01T08:03:20Z</time></trkpt>\n"
                                 "   <trkpt lon=\"19.0\"><time>2024-05-01T08:03:30Z</time></trkpt>\n");
    QTest::newRow("bad points skipped and counted")
        << QByteArray("bad.gpx") << bad << 0
        << QByteArray("track bad.gpx: 35 points in 2 segments; 5 points skipped (2 without a readable time, 3 off "
                      "the globe or without coordinates)\n");
    // Keeps 20 bytes of the first point found past the middle, which ends the file inside the
    // latitude's value. No line break follows the cut, so the error belongs to the number of line
    // breaks plus one.
    const QByteArray cut = clean.left(clean.indexOf("<trkpt", clean.size() / 2) + 20);
    QTest::newRow("truncated in a point")
        << QByteArray("cut.gpx") << cut << 1
        << "geofold-places import: cannot read track 'cut.gpx': line " + QByteArray::number(cut.count('\n') + 1)
               + ": premature end of document; nothing is imported\n";
    QTest::newRow("a KML file")
        << QByteArray("places.kml")
        << QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<kml xmlns=\"http://www.opengis.net/kml/2.2\">"
                      "<Document><Placemark><Point><coordinates>19.0,47.0</coordinates></Point></Placemark>"
                      "</Document></kml>\n")
        << 1
        << QByteArray("geofold-places import: cannot read track 'places.kml': not a GPX file (its root element is "
                      "<kml>); nothing is imported\n");
    QTest::newRow("a picture") << QByteArray("photo.gpx") << QByteArray("\xff\xd8\xff\xe0 JFIF") << 1
                               << QByteArray("geofold-places import: cannot read track 'photo.gpx': line 1: "
                                             "encountered incorrectly encoded content; nothing is imported\n");
    // The empty bytes are never written: trackProblems() goes by the name gone.gpx and leaves the
    // file out.
    QTest::newRow("a file that is not there")
        << QByteArray("gone.gpx") << QByteArray() << 1
        << QByteArray("geofold-places import: cannot read track 'gone.gpx': No such file or directory; nothing is "
                      "imported\n");
}

// Each problem gives its message and count, and changes nothing else: the
// lines are those the clean track gives, or no file is written at all.
void TestImportTracks::trackProblems()
{
    QFETCH(QByteArray, trackFile);
    QFETCH(QByteArray, trackBytes);
    QFETCH(int, exitCode);
    QFETCH(QByteArray, errors);
    // a.jpg is at 195 s, a quarter of the way from minute 3 to minute 4, and b.jpg is exactly on
    // the point of minute 40.
    const QList<Shot> shots{onDay("a.jpg", takenAt("2024:05:01 10:03:15"), 195),
                            onDay("b.jpg", takenAt("2024:05:01 10:40:00"), 40 * 60)};
    // c.jpg has only Exif.Image.DateTime, which is not accepted as the time taken, and d.jpg has a
    // date without a clock time. Both must be reported and skipped.
    const QList<Shot> untimed{nowhere("c.jpg", {"set Exif.Image.DateTime 2024:05:01 10:04:00"}),
                              nowhere("d.jpg", {"set Exif.Photo.DateTimeOriginal 2024:05:01"})};
    // Ends with --track, so the name of the track file has to be the next argument.
    const QStringList options{"--each-picture", "--verbose", "--time-zone", "+02:00", "--track"};

    TestTree clean;
    QVERIFY(clean.writeFile("day.gpx", gpxOf(dayTrack())));
    QVERIFY(makePictures(clean, QStringLiteral("day"), shots));
    // This run supplies the reference file. It has neither the untimed pictures nor the bad
    // points, so the final comparison shows that they leave no trace in the output.
    const PlacesRun cleanRun = runPlaces(QStringList{"import"} + options + QStringList{"day.gpx", "day"}, clean.path());
    QCOMPARE(cleanRun.exitCode, 0);

    TestTree tree;
    if (trackFile != "gone.gpx")
        QVERIFY(tree.writeFile(trackFile, trackBytes));
    QVERIFY(makePictures(tree, QStringLiteral("day"), shots + untimed));
    // Taken after the track and the pictures are in place, so anything that a failed import writes
    // or alters shows as a difference.
    const QMap<QString, QByteArray> before = snapshot(tree.path());
    const PlacesRun run = runPlaces(QStringList{"import"} + options + QStringList{QString::fromUtf8(trackFile), "day"},
                                    tree.path());
    QVERIFY(run.finished);
    QCOMPARE(run.exitCode, exitCode);
    if (exitCode != 0) {
        // The whole text is compared: when the track cannot be read, no messages about single
        // pictures come with it, even with --verbose.
        QCOMPARE(run.standardError, errors);
        QCOMPARE(run.standardOutput, QByteArray());
        QCOMPARE(snapshot(tree.path()), before);
        return;
    }
    // This fixes the order too: pictures without a time first, then the track's message, the zone
    // and the summary. The row's `errors` hold only the track's part.
    QCOMPARE(run.standardError,
             "day/c.jpg: no time taken\nday/d.jpg: no time taken\n" + errors
                 + "time zone in day: +02:00 from --time-zone\n4 pictures read, 0 geotagged, 2 placed by the "
                      "tracks (0 listed already), 2 skipped (2 no time taken); 1 file created, 0 extended\n");
    QCOMPARE(fileBytes(tree.filePath("day/location.info")), fileBytes(clean.filePath("day/location.info")));
}

void TestImportTracks::largeTrackReadsAsOnOneProcessor_data()
{
    QTest::addColumn<bool>("commentedPoints");
    QTest::newRow("points only") << false;
    QTest::newRow("points in a long comment") << true;
}

// A large track is read in parts on several threads: its points, and the
// positions they give, must be those a run on one processor reads, also
// when a trkpt tag that is no point (in a comment) lies where a part may
// begin.
void TestImportTracks::largeTrackReadsAsOnOneProcessor()
{
    QFETCH(bool, commentedPoints);
    if (QThread::idealThreadCount() < 2)
        QSKIP("one processor: there is nothing to compare with");
    if (QStandardPaths::findExecutable(QStringLiteral("taskset")).isEmpty())
        QSKIP("taskset (util-linux) is not installed to hold a run to one processor");
    // 40,000 points a segment, one a second from 08:00, 3 segments: about
    // 11 MB, read in parts from 2 MiB on; the comment spans the middle.
    constexpr int perSegment = 40000;
    QByteArray gpx = "<?xml version=\"1.0\"?>\n"
                     "<gpx version=\"1.1\" xmlns=\"http://www.topografix.com/GPX/1/1\"><trk>\n";
    for (int segment = 0; segment < 3; ++segment) {
        gpx += "<trkseg>\n";
        // The seconds run on across the segments, from 0 to 119999, so no time is repeated and
        // each new segment starts one second after the last.
        for (int second = segment * perSegment; second < (segment + 1) * perSegment; ++second) {
            // The comment opens before point 20000 and closes after point 100000, swallowing the
            // segment tags between. That leaves 20000 points ahead of it and 19999 behind, all in
            // a single segment: the 39999 expected below.
            if (commentedPoints && second == perSegment / 2)
                gpx += "<!--\n";
            gpx += QStringLiteral("<trkpt lat=\"%1\" lon=\"%2\"><ele>100</ele><time>%3</time></trkpt>\n")
                       .arg(40 + second * 1e-5, 0, 'f', 7)
                       .arg(-3 - std::sin(second / 100.0) * 0.01, 0, 'f', 7)
                       .arg(gpxTime(second))
                       .toUtf8();
            if (commentedPoints && second == 2 * perSegment + perSegment / 2)
                gpx += "-->\n";
        }
        gpx += "</trkseg>\n";
    }
    gpx += "</trk></gpx>\n";
    TestTree tree;
    QVERIFY(tree.writeFile("long.gpx", gpx));
    QList<Shot> shots;
    for (int picture = 0; picture < 6; ++picture) {
        // The pictures fall at 7, 20018, 40029, 60040, 80051 and 100062 s, each 0.4 s later
        // through the sub-second tag. All lie on the full track; with the comment, only the first
        // and the last do. The later ones are on the next day, so the date is formatted along with
        // the time.
        const QByteArray clock = trackStart.addSecs(picture * 20011 + 7).toString("yyyy:MM:dd HH:mm:ss").toLatin1();
        shots.append(nowhere(qPrintable(QStringLiteral("p%1.jpg").arg(picture)), takenAt(clock.constData(), "4")));
    }
    QVERIFY(makePictures(tree, QStringLiteral("far"), shots));
    // --dry-run writes no location file, so the second run starts from the same tree as the first.
    // +00:00 makes the clocks equal to the track's UTC.
    const QStringList arguments{"import", "--dry-run", "--each-picture", "--time-zone", "+00:00", "--track", "long.gpx",
                                "far"};
    const PlacesRun parallel = runPlaces(arguments, tree.path());
    // taskset -c 0 ties this run to the first processor, which makes it the reference for the
    // other.
    const PlacesRun single = runPlaces(arguments, tree.path(), testEnvironment(), {"taskset", "-c", "0"});
    QCOMPARE(parallel.exitCode, 0);
    QCOMPARE(single.exitCode, 0);
    QCOMPARE(parallel.standardOutput, single.standardOutput);
    QCOMPARE(parallel.standardError, single.standardError);
    // Comparing the two runs would not notice a mistake they share, so the counts are also checked
    // against the fixture.
    QVERIFY2(parallel.standardError.startsWith(commentedPoints ? "track long.gpx: 39999 points in 1 segment\n"
                                                               : "track long.gpx: 120000 points in 3 segments\n"),
             parallel.standardError);
    // Within the comment the pictures are in a gap; elsewhere on the line.
    QVERIFY2(parallel.standardError.contains(commentedPoints ? "2 placed by the tracks" : "6 placed by the tracks"),
             parallel.standardError);
    // p0.jpg is at 7.4 s, four tenths of the way from point 7 to point 8, giving 40.000074 and
    // about -3.000739. The longitude is interpolated between the two sines, as taking the sine at
    // 7.4 s would describe the curve and not the straight line between points. This picture
    // precedes the comment, so the line holds in both rows.
    QVERIFY2(parallel.standardOutput.contains(
                 QStringLiteral("  p0.jpg;2024-05-01;%1,%2;p0.jpg")
                     .arg(40 + 7.4e-5, 0, 'f', 6)
                     .arg(-3 - (std::sin(0.07) + 0.4 * (std::sin(0.08) - std::sin(0.07))) * 0.01, 0, 'f', 6)
                     .toUtf8()),
             parallel.standardOutput);
}

void TestImportTracks::usageErrors_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QByteArray>("errors");
    // 14 hours is the limit itself, and this is the next quarter of an hour beyond it.
    QTest::newRow("zone beyond 14 hours")
        << QStringList{"--track", "day.gpx", "--time-zone", "+14:15"}
        << QByteArray("geofold-places: import: --time-zone needs +HH:MM or -HH:MM within 14 hours, not '+14:15'\n");
    QTest::newRow("zone without minutes") << QStringList{"--track", "day.gpx", "--time-zone", "+2"}
                                          << QByteArray("geofold-places: import: --time-zone needs +HH:MM or -HH:MM "
                                                        "within 14 hours, not '+2'\n");
    QTest::newRow("offset without seconds")
        << QStringList{"--track", "day.gpx", "--time-offset", "1:30"}
        << QByteArray("geofold-places: import: --time-offset needs [-]HH:MM:SS, not '1:30'\n");
    QTest::newRow("negative gap")
        << QStringList{"--track", "day.gpx", "--max-gap", "-1"}
        << QByteArray("geofold-places: import: --max-gap needs a number of minutes, not '-1'\n");
    // The value is valid; what is refused is giving a zone when there are no tracks to use it
    // with.
    QTest::newRow("zone without a track") << QStringList{"--time-zone", "+02:00"}
                                          << QByteArray("geofold-places: import: --time-zone needs --track\n");
}

void TestImportTracks::usageErrors()
{
    QFETCH(QStringList, arguments);
    // Track and folder are both given here, so that the complaint can only be about the options.
    TestTree tree{"photos/", "day.gpx << <gpx/>"};
    const PlacesRun run = runPlaces(QStringList{"import"} + arguments + QStringList{"photos"}, tree.path());
    // Wrong usage ends with 2, whereas a track that cannot be read ends with 1, as in
    // trackProblems().
    QCOMPARE(run.exitCode, 2);
    QTEST(run.standardError, "errors");
    QCOMPARE(run.standardOutput, QByteArray());
}

// Runs the slots with a QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(TestImportTracks)
#include "tst_import_tracks.moc"
