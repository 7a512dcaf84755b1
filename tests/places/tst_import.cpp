// geofold-places import through the real binary on trees of pictures that
// the tests tag themselves (picture_maker.h): the location files it writes,
// byte for byte, what it leaves alone, its report and exit status, and the
// map geofold then draws from the imported tree, read back with node.

#include "picture_maker.h"
#include "places_process.h"
#include "support/geofold_process.h"
#include "support/node_script.h"
#include "support/ordinary_user.h"
#include "support/test_tree.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// One picture for makeTree to build. The commands are applied together, so a test can add a title
// or further positions to what at() gives.
struct TreePicture {
    QString path;      // below the tree's root; the extension gives the format
    QStringList tags;  // exiv2 commands
};

// Tags for a picture with a position and a time. `taken` has the form EXIF uses, colons in the
// date too: "2009:06:03 10:00:00" is what import later writes as 2009-06-03.
QStringList at(double latitude, double longitude, const char *taken)
{
    return gpsCommands(latitude, longitude) << QStringLiteral("set Exif.Photo.DateTimeOriginal ") + taken;
}

// Lets the tables of pictures read as at(...) + "set ...", several in a row if need be. The list
// is taken by value, so the left side stays as it was. The command is read as UTF-8, which titles
// such as "Café" depend on.
QStringList operator+(QStringList commands, const char *command)
{
    return commands << QString::fromUtf8(command);
}

// A file that cannot be opened gives "<missing>" rather than nothing, so it can never pass for an
// empty file, and a failed comparison shows what happened.
QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// "UID:GID MODE" as stat(1) tells them, through links.
QByteArray ownerAndMode(const QString &path)
{
    QProcess stat;
    stat.start(QStringLiteral("stat"), {QStringLiteral("-L"), QStringLiteral("-c"), QStringLiteral("%u:%g %a"), path});
    return stat.waitForFinished(30000) ? stat.readAllStandardOutput().trimmed() : QByteArray("<stat failed>");
}

// 65534 is by custom the user nobody and its group. Only root may give files away, so callers ask
// runningAsRoot() first. chown follows links: given a link, it changes the target.
bool giveToNobody(const QString &path)
{
    return ::chown(QFile::encodeName(path).constData(), 65534, 65534) == 0;
}

// Every file below `root` with its bytes, to show that a run changed nothing.
QMap<QString, QByteArray> snapshot(const QString &root)
{
    QMap<QString, QByteArray> files;
    // Hidden and System take in dot files and dangling links, so a temporary file left behind
    // shows up as an additional key. Only paths and bytes are recorded; tests that care about
    // owners or times compare those separately.
    QDirIterator entries(root, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (entries.hasNext()) {
        const QString path = entries.next();
        files.insert(path, fileBytes(path));
    }
    return files;
}

}

// Qt Test calls initTestCase first and then the other slots in the order declared, feeding each
// from the slot of the same name with "_data" where there is one. The tests share nothing but the
// base picture: each builds its own TestTree, so one that fails leaves no traces for the next.
class TestImport : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void importsTreeThenMapsIt();
    void dryRunWritesNothing();
    void grouping_data();
    void grouping();
    void titlesAndNamesReadBack();
    void namesBeginningWithByteOrderMark();
    void writesInTheLocalesEncoding();
    void handWrittenFileKeptByteForByte_data();
    void handWrittenFileKeptByteForByte();
    void nearAPlaceTheFileHolds_data();
    void nearAPlaceTheFileHolds();
    void otherEncodingIsLeftAlone_data();
    void otherEncodingIsLeftAlone();
    void ownerGroupAndModeKept();
    void linkKeepsPointingWhereItDid();
    void verboseNamesEverySkippedPicture();
    void everyCaseTwiceChangesNothing();
    void largeFolderReadsAsOnOneProcessor();
    void progressOnlyOnATerminal();
    void unwritableFolderIsReportedRestWritten();
    void unreadableLocationFileIsLeftAlone();
    void unreadableFolderIsNamedAndPassedBy();
    void usageErrors_data();
    void usageErrors();

private:
    bool makeTree(const TestTree &tree, const QList<TreePicture> &pictures);
    // Set once in initTestCase and only copied afterwards. Tagging it in place would change the
    // pictures of all later tests.
    QString basePicture;
    // Holds the base picture, and so has to live as long as the test object; the folder is removed
    // with it.
    QTemporaryDir tools;
};

void TestImport::initTestCase()
{
    const BasePicture base = makeBasePicture(tools.path());
    // Looked at before the path, so that a reason to skip ends as a skip and not as a failure. A
    // skip or failure in initTestCase keeps Qt Test from running the other slots.
    if (!base.skipReason.isEmpty())
        QSKIP(qPrintable(base.skipReason));
    QVERIFY2(!base.path.isEmpty(), qPrintable(base.error));
    basePicture = base.path;
}

// JPEGs are copies of one drawn picture, tagged; other formats are made whole.
bool TestImport::makeTree(const TestTree &tree, const QList<TreePicture> &pictures)
{
    for (const TreePicture &picture : pictures) {
        const QString path = tree.filePath(picture.path);
        QString error;
        // The folder comes first, since QFile::copy does not make it. copy also refuses to
        // overwrite, so a path listed twice fails. When one of these two steps fails `error` is
        // still empty, and the warning shows the path alone.
        const bool made = path.endsWith(QStringLiteral(".jpg"))
                              ? QDir().mkpath(QFileInfo(path).path()) && QFile::copy(basePicture, path)
                                    && tagPicture(path, picture.tags, error)
                              : QDir().mkpath(QFileInfo(path).path()) && makeTaggedPicture(path, picture.tags, error);
        if (!made) {
            qWarning("%s: %s", qPrintable(picture.path), qPrintable(error));
            return false;
        }
    }
    return true;
}

void TestImport::importsTreeThenMapsIt()
{
    // The line in hand has no line feed at its end, while the one in listed has; the expected
    // bytes below show import supplying the one that lacks. listed names one.jpg and not two.jpg.
    TestTree tree{"photos/hand/location.info << Picnic;2008.05.04;46.9,17.9;",
                  "photos/listed/location.info << Bridge;2009-01-01;47.5,19.0;one.jpg\n",
                  "photos/mixed/notes.jpg << not a picture at all", "photos/mixed/clip.mov << not a picture either"};
    QVERIFY(tree.isValid());
    // Positions are chosen around the default distance of 2 km. In trip, a.jpg and c.jpg are about
    // 90 m apart and b.jpg some 55 km away, so c.jpg has to join a.jpg although b.jpg was taken
    // between them. In listed the two pictures are about 70 m apart.
    QVERIFY(makeTree(tree, {
        // About 190 m apart: one place, that of the earlier picture.
        {"photos/lake/IMG_1.jpg", at(47.5, 19.0, "2009:06:03 10:00:00")},
        {"photos/lake/IMG_2.jpg", at(47.501, 19.002, "2009:06:02 09:00:00")},
        // A road trip: Vienna twice, Bratislava between.
        {"photos/trip/a.jpg", at(48.2082, 16.3738, "2010:07:01 08:00:00")},
        {"photos/trip/b.jpg", at(48.1486, 17.1077, "2010:07:02 08:00:00") + "set Xmp.dc.title lang=x-default Old town"},
        {"photos/trip/c.jpg", at(48.209, 16.374, "2010:07:03 08:00:00")},
        // South and west, the prime meridian, and both sides of the 180th
        // (not melded: like geofold, the distance does not wrap around).
        {"photos/world/south.jpg", at(-34.6037, -58.3816, "2011:01:01 12:00:00")},
        {"photos/world/greenwich.jpg",
         gpsCommands(QStringLiteral("N"), QStringLiteral("51/1 28/1 3684/100"), QStringLiteral("W"),
                     QStringLiteral("0/1 0/1 0/1")) + "set Exif.Photo.DateTimeOriginal 2011:01:02 12:00:00"},
        {"photos/world/fiji.jpg", at(-16.5, 180, "2011:01:03 12:00:00")},
        {"photos/world/fiji-west.jpg", at(-16.5, -180, "2011:01:04 12:00:00")},
        // Pictures to skip, and a PNG and a HEIC 25 m apart.
        {"photos/mixed/zero.jpg",
         gpsCommands(QStringLiteral("N"), QStringLiteral("40/1 25/0 0/1"), QStringLiteral("W"),
                     QStringLiteral("3/1 42/1 0/1"))},
        {"photos/mixed/nogps.jpg", {"set Exif.Photo.DateTimeOriginal 2012:03:01 10:00:00"}},
        {"photos/mixed/cut.jpg", at(40.4, -3.7, "2012:03:02 10:00:00")},
        {"photos/mixed/tagged.png", at(40.4168, -3.7038, "2012:03:04 10:00:00")},
        {"photos/mixed/phone.heic", at(40.417, -3.704, "2012:03:05 10:00:00")},
        // About 4 km from the hand-written place: a line of its own.
        {"photos/hand/new.jpg", at(46.93, 17.93, "2013:01:01 10:00:00")},
        {"photos/listed/one.jpg", at(47.5, 19.0, "2009:01:01 10:00:00")},
        {"photos/listed/two.jpg", at(47.5005, 19.0005, "2009:01:02 10:00:00")},
        {"photos/plain/nogps.jpg", {"set Exif.Image.DateTime 2014:01:01 10:00:00"}},
    }));
    // Cut only after tagging: the file still begins like a JPEG but has lost the position written
    // into it, and has to be reported as damaged rather than as lacking a position.
    QVERIFY(QFile::resize(tree.filePath("photos/mixed/cut.jpg"), 100));
    const QByteArray listedBefore = fileBytes(tree.filePath("photos/listed/location.info"));
    // Writing the same bytes again would go unnoticed in a comparison of contents; the time of
    // modification gives it away.
    const QDateTime listedModified = QFileInfo(tree.filePath("photos/listed/location.info")).lastModified();

    // The folder is given relative to the working folder, so the messages hold "photos/..." and
    // not the changing path of the temporary tree.
    const PlacesRun run = runPlaces({"import", "photos"}, tree.path());
    QVERIFY(run.finished);
    QCOMPARE(run.exitCode, 0);
    // Folders come in the order of their names, and only those whose file was written. listed and
    // plain are absent.
    QCOMPARE(run.standardOutput, QByteArray("photos/hand/location.info: 1 place added\n"
                                            "photos/lake/location.info: created with 1 place\n"
                                            "photos/mixed/location.info: created with 1 place\n"
                                            "photos/trip/location.info: created with 2 places\n"
                                            "photos/world/location.info: created with 4 places\n"));
    // The 19 are the 18 pictures made above and notes.jpg; clip.mov is not counted. Skipped are
    // notes.jpg, cut.jpg, zero.jpg and the two called nogps.jpg, which leaves 14. two.jpg counts
    // as listed together with its near neighbour one.jpg, although no line names it.
    QCOMPARE(run.standardError,
             QByteArray("19 pictures read, 14 geotagged (2 listed already), 5 skipped (1 not a picture, 1 damaged or "
                        "truncated metadata, 2 no GPS position, 1 zero denominator in the GPS position); 4 files "
                        "created, 1 extended\n"));

    // The old line keeps its dotted date and its last semicolon. The new one is titled after the
    // folder, with the date in dashes and six decimals.
    QCOMPARE(fileBytes(tree.filePath("photos/hand/location.info")),
             QByteArray("Picnic;2008.05.04;46.9,17.9;\nhand;2013-01-01;46.930000,17.930000;new.jpg\n"));
    // IMG_2.jpg stands for the place because it was taken a day before IMG_1.jpg, although its
    // name sorts after it.
    QCOMPARE(fileBytes(tree.filePath("photos/lake/location.info")),
             QByteArray("lake;2009-06-02;47.501000,19.002000;IMG_2.jpg\n"));
    QCOMPARE(fileBytes(tree.filePath("photos/mixed/location.info")),
             QByteArray("mixed;2012-03-04;40.416800,-3.703800;tagged.png\n"));
    // The first picture gives a place its date, position and name: a.jpg for Vienna, with c.jpg
    // melded into it. b.jpg has a title of its own, which takes the place of the folder's name.
    QCOMPARE(fileBytes(tree.filePath("photos/trip/location.info")),
             QByteArray("trip;2010-07-01;48.208200,16.373800;a.jpg\nOld town;2010-07-02;48.148600,17.107700;b.jpg\n"));
    // Greenwich was tagged in fractions: 51 + 28/60 + 36.84/3600 is 51.4769. Its longitude is 0
    // degrees west and must be written as 0.000000, without a minus sign.
    QCOMPARE(fileBytes(tree.filePath("photos/world/location.info")),
             QByteArray("world;2011-01-01;-34.603700,-58.381600;south.jpg\n"
                        "world;2011-01-02;51.476900,0.000000;greenwich.jpg\n"
                        "world;2011-01-03;-16.500000,180.000000;fiji.jpg\n"
                        "world;2011-01-04;-16.500000,-180.000000;fiji-west.jpg\n"));
    // Every picture of the folder is listed: the file is not even rewritten.
    QCOMPARE(fileBytes(tree.filePath("photos/listed/location.info")), listedBefore);
    QCOMPARE(QFileInfo(tree.filePath("photos/listed/location.info")).lastModified(), listedModified);
    // A folder whose pictures all lack a position gets no file, not even an empty one.
    QVERIFY(!QFileInfo::exists(tree.filePath("photos/plain/location.info")));

    // A second import finds every picture listed and writes nothing.
    const QMap<QString, QByteArray> imported = snapshot(tree.path());
    const PlacesRun again = runPlaces({"import", "photos"}, tree.path());
    QCOMPARE(again.exitCode, 0);
    QCOMPARE(again.standardOutput, QByteArray());
    // All 14 count as listed now, including IMG_1.jpg, c.jpg and phone.heic, which no line names:
    // the place they were melded into is there already.
    QVERIFY2(again.standardError.endsWith("14 geotagged (14 listed already), 5 skipped (1 not a picture, 1 damaged or "
                                          "truncated metadata, 2 no GPS position, 1 zero denominator in the GPS "
                                          "position); 0 files created, 0 extended\n"),
             again.standardError);
    QCOMPARE(snapshot(tree.path()), imported);

    // The map of the imported tree: one marker a group, as geofold melds them.
    if (!nodeAvailable())
        QSKIP("node is not installed (tools/run-tests installs it)");
    // geofold runs inside this folder and leaves its locs.js there, beside the pictures' tree and
    // not in it.
    QVERIFY(tree.makeFolder("map"));
    const GeofoldRun map = runGeofold({"-q", "../photos"}, tree.filePath("map"));
    QCOMPARE(map.exitCode, 0);
    const LoadedMarkers markers = loadMarkers(tree.filePath("map/locs.js"));
    QVERIFY2(markers.loaded, qPrintable(markers.error));
    struct Marker {
        const char *title;
        double latitude;
        double longitude;
        QStringList labelParts; // dates and thumbnails, in order
    };
    const QString photos = QStringLiteral("file://") + tree.filePath("photos");
    // Eleven lines make ten markers: the place of lake lies about 190 m from Bridge, so it appears
    // in that popup, after Bridge's own date and picture. Picnic's line names no picture, yet
    // new.jpg from its folder is expected in its label.
    const QList<Marker> expected = {
        {"Picnic", 46.9, 17.9, {"2008 May 04", photos + "/hand/new.jpg"}},
        {"hand", 46.93, 17.93, {"2013 January 01", photos + "/hand/new.jpg"}},
        {"Bridge", 47.5, 19.0, {"2009 January 01", photos + "/listed/one.jpg", "2009 June 02", photos + "/lake/IMG_2.jpg"}},
        {"mixed", 40.4168, -3.7038, {"2012 March 04", photos + "/mixed/tagged.png"}},
        {"trip", 48.2082, 16.3738, {"2010 July 01", photos + "/trip/a.jpg"}},
        {"Old town", 48.1486, 17.1077, {"2010 July 02", photos + "/trip/b.jpg"}},
        {"world", -34.6037, -58.3816, {"2011 January 01", photos + "/world/south.jpg"}},
        {"world", 51.4769, 0.0, {"2011 January 02", photos + "/world/greenwich.jpg"}},
        {"world", -16.5, 180.0, {"2011 January 03", photos + "/world/fiji.jpg"}},
        {"world", -16.5, -180.0, {"2011 January 04", photos + "/world/fiji-west.jpg"}},
    };
    // Compared before the loop, which indexes both lists with the same number and therefore also
    // checks the order of the markers.
    QCOMPARE(markers.markers.size(), expected.size());
    for (qsizetype index = 0; index < expected.size(); ++index) {
        const Marker &marker = expected[index];
        const LoadedMarker &actual = markers.markers[index];
        QCOMPARE(actual.title, QString::fromUtf8(marker.title));
        QCOMPARE(actual.latitude, marker.latitude);
        QCOMPARE(actual.longitude, marker.longitude);
        qsizetype from = 0;
        for (const QString &part : marker.labelParts) {
            // Each search starts where the previous part was found, so dates and thumbnails must
            // follow one another in the order listed. What stands between them is left open.
            from = actual.label.indexOf(part, from);
            QVERIFY2(from >= 0, qPrintable(part + QStringLiteral(" not in order in ") + actual.label));
        }
    }
}

void TestImport::dryRunWritesNothing()
{
    // Three cases side by side: hand has a place almost 7 km from its picture and gains a line,
    // near has one within 15 m of both pictures and gains none, and new has no file at all.
    TestTree tree{"photos/hand/location.info << Picnic;2008-05-04;46.9,17.9\n",
                  "photos/near/location.info << Arezzo;2008-10-22;43.4675,11.8851\n"};
    QVERIFY(tree.isValid());
    QVERIFY(makeTree(tree, {{"photos/hand/new.jpg", at(46.95, 17.95, "2013:01:01 10:00:00")},
                            {"photos/near/a.jpg", at(43.46755, 11.8851, "2013:01:03 10:00:00")},
                            {"photos/near/b.jpg", at(43.4676, 11.8852, "2013:01:04 10:00:00")},
                            {"photos/new/a.jpg", at(1.5, 2.5, "2013:01:02 10:00:00")}}));
    // Taken after the pictures are made and before the run, so that a single new, changed or
    // vanished file makes the last comparison fail.
    const QMap<QString, QByteArray> before = snapshot(tree.path());
    const PlacesRun run = runPlaces({"import", "--dry-run", "photos"}, tree.path());
    QCOMPARE(run.exitCode, 0);
    // A dry run shows under each file, indented by two blanks, the very lines it would write. near
    // has its own message, because its pictures are neither listed nor added.
    QCOMPARE(run.standardOutput, QByteArray("photos/hand/location.info: would get 1 place more\n"
                                            "  hand;2013-01-01;46.950000,17.950000;new.jpg\n"
                                            "photos/near/location.info: 2 pictures left out, near a place it holds\n"
                                            "photos/new/location.info: would be created with 1 place\n"
                                            "  new;2013-01-02;1.500000,2.500000;a.jpg\n"));
    // 4 geotagged are the one in hand, the two in near and the one in new. None of them is named
    // in a file, so the count of listed ones is 0 and the two in near are counted apart.
    QCOMPARE(run.standardError, QByteArray("4 pictures read, 4 geotagged (0 listed already, 2 near a listed place), 0 "
                                           "skipped; 1 file to create, 1 to extend; nothing written\n"));
    QCOMPARE(snapshot(tree.path()), before);
}

void TestImport::grouping_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QByteArray>("expected");

    // Three pictures on a line, 1.1 km apart, the middle one first.
    QTest::newRow("default 2 km: the first picture's cluster takes both others")
        << QStringList() << QByteArray("walk;2015-05-01;10.010000,20.000000;b.jpg\n");
    // 0.01 degrees of latitude are about 1.11 km, just beyond 1 km, so no picture joins another.
    // In the row before, b.jpg as the earliest leads and the title of a.jpg is lost with it: only
    // the leader names the place.
    QTest::newRow("-d=1: each picture its own place, a title where it has one")
        << QStringList{"-d=1"}
        << QByteArray("walk;2015-05-01;10.010000,20.000000;b.jpg\n"
                      "Summit;2015-05-02;10.000000,20.000000;a.jpg\nwalk;2015-05-03;10.020000,20.000000;c.jpg\n");
    // The same lines as for 1 km, but here no distance at all could join two pictures.
    QTest::newRow("-d=0 melds nothing")
        << QStringList{"-d=0"}
        << QByteArray("walk;2015-05-01;10.010000,20.000000;b.jpg\n"
                      "Summit;2015-05-02;10.000000,20.000000;a.jpg\nwalk;2015-05-03;10.020000,20.000000;c.jpg\n");
    // The fallback for a title changes with this option: the picture's file name instead of the
    // folder's name, which would be the same on every line.
    QTest::newRow("--each-picture: titled by title or file name")
        << QStringList{"--each-picture"}
        << QByteArray("b.jpg;2015-05-01;10.010000,20.000000;b.jpg\n"
                      "Summit;2015-05-02;10.000000,20.000000;a.jpg\nc.jpg;2015-05-03;10.020000,20.000000;c.jpg\n");
    // d.jpg and e.jpg have no time, so their date field stays empty. They follow the dated ones, d
    // before e, although the test makes e.jpg first.
    QTest::newRow("undated pictures last, by name")
        << QStringList{"-d=0.5", "--each-picture"}
        << QByteArray("b.jpg;2015-05-01;10.010000,20.000000;b.jpg\n"
                      "Summit;2015-05-02;10.000000,20.000000;a.jpg\nc.jpg;2015-05-03;10.020000,20.000000;c.jpg\n"
                      "d.jpg;;10.030000,20.000000;d.jpg\ne.jpg;;10.040000,20.000000;e.jpg\n");
}

void TestImport::grouping()
{
    QFETCH(QStringList, options);
    TestTree tree;
    // By time the order is b, a, c, and by name a, b, c, so the expected lines can tell which of
    // the two was used.
    QVERIFY(makeTree(tree, {{"walk/a.jpg", at(10.0, 20.0, "2015:05:02 10:00:00") + "set Xmp.dc.title lang=x-default Summit"},
                            {"walk/b.jpg", at(10.01, 20.0, "2015:05:01 10:00:00")},
                            {"walk/c.jpg", at(10.02, 20.0, "2015:05:03 10:00:00")}}));
    // The name of the row decides here: it has to go on beginning with "undated", or the two
    // pictures without a time are not made.
    if (QByteArray(QTest::currentDataTag()).startsWith("undated"))
        QVERIFY(makeTree(tree, {{"walk/e.jpg", gpsCommands(10.04, 20.0)}, {"walk/d.jpg", gpsCommands(10.03, 20.0)}}));
    const PlacesRun run = runPlaces(QStringList{"import"} + options + QStringList{"walk"}, tree.path());
    QCOMPARE(run.exitCode, 0);
    QTEST(fileBytes(tree.filePath("walk/location.info")), "expected");
}

// Names and titles that would break a line: replaced in titles, and a
// picture whose name no line can hold is counted, not written.
void TestImport::titlesAndNamesReadBack()
{
    TestTree tree;
    // The first name is full of characters that matter in HTML but not in a location file, so it
    // must come through unchanged. A semicolon separates fields, so the second name cannot be
    // written. The title of the third holds both a line feed and a semicolon.
    QVERIFY(makeTree(tree, {
        {"odd/<img src=x onerror=\"alert('Ev il')\"> & \\x.jpg", at(5.0, 6.0, "2016:01:01 10:00:00")},
        {"odd/semi;colon.jpg", at(5.1, 6.1, "2016:01:02 10:00:00")},
        {"odd/titled.jpg", at(5.2, 6.2, "2016:01:03 10:00:00") + "set Xmp.dc.title lang=x-default Line one\nLine;two"},
    }));
    const PlacesRun run = runPlaces({"import", "--each-picture", "odd"}, tree.path());
    QCOMPARE(run.exitCode, 0);
    // With --each-picture the odd name stands in the line twice, as title and as picture. Line
    // feed and semicolon in the title have each become a blank: "Line one Line two".
    QCOMPARE(fileBytes(tree.filePath("odd/location.info")),
             QByteArray("<img src=x onerror=\"alert('Ev il')\"> & \\x.jpg;2016-01-01;5.000000,6.000000;"
                        "<img src=x onerror=\"alert('Ev il')\"> & \\x.jpg\n"
                        "Line one Line two;2016-01-03;5.200000,6.200000;titled.jpg\n"));
    QVERIFY2(run.standardError.contains("1 skipped (1 named with \";\", a line break or a character the locale "
                                        "cannot write)"),
             run.standardError);
    // The lines read back as written: check finds nothing wrong with them.
    const PlacesRun check = runPlaces({"check", "odd"}, tree.path());
    // A second command of the same program reads the file, so the two places have to survive
    // parsing and not just look right.
    QCOMPARE(check.standardOutput, QByteArray());
    QCOMPARE(check.standardError, QByteArray("1 file read, 2 places, 0 errors, 0 warnings\n"));
}

// A byte order mark at the start of a picture's or a folder's name is part
// of the name: import reads the folder named, not its namesake without the
// mark, and the line names the picture there is.
void TestImport::namesBeginningWithByteOrderMark()
{
    TestTree tree;
    QVERIFY(tree.writeFile("\xEF\xBB\xBFmarked/location.info", "Hand;2008-05-04;46.9,17.9\n"));
    QVERIFY(tree.writeFile("marked/location.info", "Namesake;2008-05-04;46.9,17.9\n"));
    // Both folders hold a picture with the same position and time, so that only the names in the
    // written line can show which folder was read.
    QVERIFY(makeTree(tree, {{QStringLiteral("\uFEFFmarked/\uFEFFmark.jpg"), at(5.0, 6.0, "2016:01:01 10:00:00")},
                            {QStringLiteral("marked/namesake.jpg"), at(5.0, 6.0, "2016:01:01 10:00:00")}}));
    const PlacesRun run = runPlaces({"import", "--each-picture", QStringLiteral("\uFEFFmarked")}, tree.path());
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(fileBytes(tree.filePath(QStringLiteral("\uFEFFmarked/location.info"))),
             QByteArray("Hand;2008-05-04;46.9,17.9\n"
                        "\xEF\xBB\xBFmark.jpg;2016-01-01;5.000000,6.000000;\xEF\xBB\xBFmark.jpg\n"));
    // The namesake's picture is not listed in its file, so import would have added a line had it
    // gone into this folder.
    QCOMPARE(fileBytes(tree.filePath("marked/location.info")), QByteArray("Namesake;2008-05-04;46.9,17.9\n"));
}

// Titles from XMP are UTF-8; a Latin-1 user's location files are Latin-1,
// old lines and new, as geofold reads them.
void TestImport::writesInTheLocalesEncoding()
{
    const QString latin1 = QStringLiteral("de_DE.ISO-8859-1");
    if (!localeAvailable(latin1))
        QSKIP("de_DE.ISO-8859-1 is not installed (tools/run-tests installs it)");
    TestTree tree;
    // A hex escape swallows every hex digit that follows, and c is one. The literal therefore has
    // to end before "ck"; the compiler joins the pieces again.
    QVERIFY(tree.writeFile("hand/location.info", "Fr\xfc" "hst\xfc" "ck;2008-05-04;46.9,17.9\n"));
    QVERIFY(makeTree(tree, {{"hand/caf\xc3\xa9.jpg", at(1.0, 2.0, "2018:01:01 10:00:00") + "set Xmp.dc.title lang=x-default Caf\xc3\xa9 M\xc3\xbcller"}}));
    const PlacesRun run = runPlaces({"import", "hand"}, tree.path(), testEnvironment(latin1));
    QCOMPARE(run.exitCode, 0);
    // In Latin-1 é and ü are single bytes, \xe9 and \xfc. Both the title, which was tagged in
    // UTF-8, and the name of the picture must arrive in that form, after an old line that has not
    // changed by a byte.
    QCOMPARE(fileBytes(tree.filePath("hand/location.info")),
             QByteArray("Fr\xfc" "hst\xfc" "ck;2008-05-04;46.9,17.9\n"
                        "Caf\xe9 M\xfc" "ller;2018-01-01;1.000000,2.000000;caf\xe9.jpg\n"));
}

void TestImport::handWrittenFileKeptByteForByte_data()
{
    QTest::addColumn<QByteArray>("existing");
    QTest::addColumn<QByteArray>("expected");
    // The line most rows expect. The picture lies almost 7 km from the Picnic of the existing
    // lines, beyond the default 2 km, so it is a place of its own and not left out as near.
    const QByteArray added = "hand;2017-02-03;46.950000,17.950000;new.jpg\n";
    // The missing line feed is put before the new line; without it the two would run together into
    // one.
    QTest::newRow("last line without a line feed")
        << QByteArray("Picnic;2008.05.04;46.9,17.9") << QByteArray("Picnic;2008.05.04;46.9,17.9\n") + added;
    QTest::newRow("last line with one") << QByteArray("Picnic;;46.9,17.9\n") << QByteArray("Picnic;;46.9,17.9\n") + added;
    QTest::newRow("blank lines and comments kept")
        << QByteArray("Picnic;2008.05.04;46.9,17.9\n\n# Balaton, sz\xc3\xa9p\n\n")
        << QByteArray("Picnic;2008.05.04;46.9,17.9\n\n# Balaton, sz\xc3\xa9p\n\n") + added;
    const QByteArray addedWithReturn = "hand;2017-02-03;46.950000,17.950000;new.jpg\r\n";
    QTest::newRow("carriage returns: the new line ends so too")
        << QByteArray("Picnic;2008.05.04;46.9,17.9\r\n\r\n# Balaton\r\n")
        << QByteArray("Picnic;2008.05.04;46.9,17.9\r\n\r\n# Balaton\r\n") + addedWithReturn;
    // The unfinished last line gets a carriage return and a line feed as well, following the ends
    // the file already uses.
    QTest::newRow("carriage returns, the last line without an end")
        << QByteArray("Picnic;2008.05.04;46.9,17.9\r\n# Balaton")
        << QByteArray("Picnic;2008.05.04;46.9,17.9\r\n# Balaton\r\n") + addedWithReturn;
    QTest::newRow("the first line's end decides")
        << QByteArray("Picnic;2008.05.04;46.9,17.9\n# Balaton\r\n")
        << QByteArray("Picnic;2008.05.04;46.9,17.9\n# Balaton\r\n") + added;
    // The file exists but has no line to finish, so the new one must begin at the first byte
    // without a line feed before it.
    QTest::newRow("empty file") << QByteArray() << added;
    // Here new.jpg stands in the first field, where a title belongs. Only the fourth field names a
    // picture, so the file says nothing about it.
    QTest::newRow("a picture named by a line of fewer fields is not listed")
        << QByteArray("new.jpg\n") << QByteArray("new.jpg\n") + added;
    // Blanks around the fourth field do not count and neither does a fifth field. The coordinates
    // 1,2 are far from the picture's: being named is enough.
    QTest::newRow("named with blanks around: listed, nothing written")
        << QByteArray("Mine;;1,2; new.jpg ;extra\n") << QByteArray("Mine;;1,2; new.jpg ;extra\n");
}

void TestImport::handWrittenFileKeptByteForByte()
{
    QFETCH(QByteArray, existing);
    TestTree tree;
    QVERIFY(tree.writeFile("hand/location.info", existing));
    QVERIFY(makeTree(tree, {{"hand/new.jpg", at(46.95, 17.95, "2017:02:03 10:00:00")}}));
    const PlacesRun run = runPlaces({"import", "hand"}, tree.path());
    QCOMPARE(run.exitCode, 0);
    QTEST(fileBytes(tree.filePath("hand/location.info")), "expected");
    // Hidden files are included, so a temporary or backup file left beside the location file would
    // be seen.
    QCOMPARE(QDir(tree.filePath("hand")).entryList(QDir::Files | QDir::Hidden),
             (QStringList{"location.info", "new.jpg"}));
}

void TestImport::nearAPlaceTheFileHolds_data()
{
    QTest::addColumn<QByteArray>("existing");
    QTest::addColumn<QList<double>>("pictures"); // latitude and longitude of a.jpg, then of b.jpg, a day later
    // Passed between the command and the folder; an empty list leaves the default distance of 2
    // km.
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QByteArray>("added");
    QTest::addColumn<QByteArray>("counted");

    // The line has no picture, a comma in its title and a dotted date: the position must be found
    // by its field and not by the first comma.
    const QByteArray written = "Arezzo, my trip;2008.10.22;43.4675,11.8851\n";
    const QList<double> fiveMetres{43.46755, 11.8851}; // whole hundredths of a second, as EXIF holds them
    QTest::newRow("a place without a picture 5 m away")
        << written << fiveMetres << QStringList() << QByteArray() << QByteArray("(0 listed already, 1 near a listed place)");
    // Naming some other picture does not open the place up: a.jpg is near it all the same and gets
    // no line.
    QTest::newRow("a place naming another picture")
        << QByteArray("Arezzo;2008.10.22;43.4675,11.8851;old.jpg\n") << fiveMetres << QStringList() << QByteArray()
        << QByteArray("(0 listed already, 1 near a listed place)");
    // Siena is about 48 km away, so only the second line can be the near one, and it is found only
    // if the blanks around its numbers are ignored.
    QTest::newRow("near a place of the file's second line, written with blanks")
        << QByteArray("Siena;2008.10.21;43.3188,11.3308\nArezzo;; 43.4675 , 11.8851 \n") << fiveMetres << QStringList()
        << QByteArray() << QByteArray("(0 listed already, 1 near a listed place)");
    // a.jpg 3 km north of the place leads; b.jpg, 1.5 km from each, joins it.
    QTest::newRow("one picture of the cluster near it leaves the cluster out")
        << written << QList<double>{43.4945, 11.8851, 43.481, 11.8851} << QStringList() << QByteArray()
        << QByteArray("(0 listed already, 2 near a listed place)");
    // 0.001 km is one metre, less than the five or so between place and picture. With no picture
    // near, the summary leaves out that count altogether.
    QTest::newRow("farther than -d: a line of its own")
        << written << fiveMetres << QStringList{"-d=0.001"}
        << QByteArray("arezzo;2019-01-01;43.467550,11.885100;a.jpg\n") << QByteArray("(0 listed already)");
    // The distance plays no part with this option, so the picture gets its line beside the place,
    // titled by its file name.
    QTest::newRow("--each-picture melds nothing, so nothing is near")
        << written << fiveMetres << QStringList{"--each-picture"}
        << QByteArray("a.jpg;2019-01-01;43.467550,11.885100;a.jpg\n") << QByteArray("(0 listed already)");
    // Such a line reads as 0,0: it holds no place, least of all there.
    QTest::newRow("coordinates that are no numbers hold no place")
        << QByteArray("Arezzo;2008.10.22;43\xc2\xb0" "28'N,11\xc2\xb0" "53'E\n") << QList<double>{0.001, 0.001}
        << QStringList() << QByteArray("arezzo;2019-01-01;0.001000,0.001000;a.jpg\n") << QByteArray("(0 listed already)");
}

// A hand-written place and a picture taken there would be listed twice in
// the place's popup.
void TestImport::nearAPlaceTheFileHolds()
{
    QFETCH(QByteArray, existing);
    QFETCH(QList<double>, pictures);
    QFETCH(QStringList, options);
    QFETCH(QByteArray, added);
    QFETCH(QByteArray, counted);
    TestTree tree;
    QVERIFY(tree.writeFile("arezzo/location.info", existing));
    QList<TreePicture> made;
    // Takes the numbers in pairs: index 0 gives a.jpg on 2019:01:01, index 2 gives b.jpg on
    // 2019:01:02. The rising day makes a.jpg the earlier picture and so the leader of a cluster.
    for (qsizetype index = 0; index + 1 < pictures.size(); index += 2) {
        const QByteArray taken = QStringLiteral("2019:01:0%1 10:00:00").arg(index / 2 + 1).toUtf8();
        made.append({QStringLiteral("arezzo/%1.jpg").arg(QChar(char16_t(u'a' + index / 2))),
                     at(pictures[index], pictures[index + 1], taken.constData())});
    }
    QVERIFY(makeTree(tree, made));
    const PlacesRun run = runPlaces(QStringList{"import"} + options + QStringList{"arezzo"}, tree.path());
    QCOMPARE(run.exitCode, 0);
    // An empty `added` demands that the file has stayed as it was; otherwise the new line must
    // follow the old bytes directly.
    QCOMPARE(fileBytes(tree.filePath("arezzo/location.info")), existing + added);
    // The comma after the closing bracket is part of the search, so further counts within the
    // brackets would not slip through.
    QVERIFY2(run.standardError.contains(" geotagged " + counted + ", "), run.standardError);
}

void TestImport::otherEncodingIsLeftAlone_data()
{
    QTest::addColumn<QByteArray>("existing");
    QTest::addColumn<QByteArray>("seems");     // the encoding the message names
    // Used twice by the test: as part of the message it expects and, split at the blanks, as the
    // arguments with which it runs iconv.
    QTest::addColumn<QString>("iconv");        // the options it gives
    QTest::addColumn<QByteArray>("converted"); // by iconv with them
    QTest::newRow("Latin-1") << QByteArray("Caf\xe9 M\xfcller;2008-05-04;46.9,17.9\n") << QByteArray("Latin-1")
                             << "-f latin1 -t utf-8" << QByteArray("Caf\xc3\xa9 M\xc3\xbcller;2008-05-04;46.9,17.9\n");
    // \x93, \x94 and \x80 are curly quotes and the euro sign in Windows-1252 but control
    // characters in Latin-1; that sets this row apart from the one before.
    QTest::newRow("Windows-1252, with carriage returns")
        << QByteArray("\x93" "Balaton\x94 \x80 5;2008-05-04;46.9,17.9\r\n") << QByteArray("Windows-1252")
        << "-f cp1252 -t utf-8"
        << QByteArray("\xe2\x80\x9c" "Balaton\xe2\x80\x9d \xe2\x82\xac 5;2008-05-04;46.9,17.9\r\n");
}

// New lines in the locale's encoding after old ones in another would make a
// file that no one encoding reads: it is left alone until converted.
void TestImport::otherEncodingIsLeftAlone()
{
    QFETCH(QByteArray, existing);
    QFETCH(QByteArray, seems);
    QFETCH(QString, iconv);
    QFETCH(QByteArray, converted);
    if (QStandardPaths::findExecutable(QStringLiteral("iconv")).isEmpty())
        QSKIP("iconv is not installed");
    TestTree tree;
    QVERIFY(tree.writeFile("photos/old/location.info", existing));
    QVERIFY(makeTree(tree, {{"photos/old/new.jpg", at(1.0, 2.0, "2018:01:01 10:00:00")},
                            {"photos/other/b.jpg", at(3.0, 4.0, "2018:01:02 10:00:00")}}));
    const QString file = tree.filePath("photos/old/location.info");
    // The order counts: the dry run must still find other/location.info to be created, and the
    // second run creates it. The file in the foreign encoding makes both end with 1 and is
    // compared after each.
    for (const char *mode : {"--dry-run", "--verbose"}) {
        const PlacesRun run = runPlaces({"import", mode, "photos"}, tree.path());
        QCOMPARE(run.exitCode, 1);
        // The first line alone is compared in full, since more output follows it. It has to name
        // the file, the encoding supposed and the exact iconv options.
        QCOMPARE(run.standardError.split('\n').first(),
                 "geofold-places import: 'photos/old/location.info' is not in the locale's encoding (UTF-8), it seems "
                 "to be in " + seems + ": nothing is added to it; convert it (iconv " + iconv.toUtf8()
                     + ") and import again");
        QVERIFY2(run.standardError.endsWith(QByteArray(mode) == "--dry-run"
                                                ? "1 file to create, 0 to extend; nothing written, 1 not in the "
                                                  "locale's encoding\n"
                                                : "1 file created, 0 extended, 1 not in the locale's encoding\n"),
                 run.standardError);
        QCOMPARE(fileBytes(file), existing);
    }
    // One file in another encoding does not hold up the rest: the second run of the loop has
    // written this one.
    QVERIFY(QFileInfo::exists(tree.filePath("photos/other/location.info")));

    // The command the message gives converts the file, and import then adds to it.
    QProcess convert;
    // The message's own options are run and not a copy of them, so that advice which does not work
    // fails the test.
    convert.start(QStringLiteral("iconv"), iconv.split(QLatin1Char(' ')) << file);
    QVERIFY(convert.waitForFinished(30000));
    QCOMPARE(convert.exitCode(), 0);
    QVERIFY(tree.writeFile("photos/old/location.info", convert.readAllStandardOutput()));
    QCOMPARE(fileBytes(file), converted);
    const PlacesRun again = runPlaces({"import", "photos"}, tree.path());
    QCOMPARE(again.exitCode, 0);
    // The Windows-1252 row ends its lines with carriage returns, which iconv leaves in place; the
    // added line must then end the same way.
    const QByteArray lineEnd = converted.endsWith("\r\n") ? "\r\n" : "\n";
    QCOMPARE(fileBytes(file), converted + "old;2018-01-01;1.000000,2.000000;new.jpg" + lineEnd);
}

// Run as root, say through sudo, import must not take a user's files from them.
void TestImport::ownerGroupAndModeKept()
{
    if (!runningAsRoot())
        QSKIP("only root can give files to another user");
    // The first folder has a file to extend, the second none yet. They stand for the two ways a
    // file is written, and each has to end up with the right owner.
    TestTree tree{"photos/theirs/location.info << Picnic;2008-05-04;46.9,17.9\n", "photos/fresh/"};
    QVERIFY(makeTree(tree, {{"photos/theirs/new.jpg", at(1.0, 2.0, "2018:01:01 10:00:00")},
                            {"photos/fresh/a.jpg", at(3.0, 4.0, "2018:01:02 10:00:00")}}));
    const QString theirs = tree.filePath("photos/theirs/location.info");
    for (const char *path : {"photos/theirs", "photos/theirs/location.info", "photos/fresh"})
        QVERIFY(giveToNobody(tree.filePath(QString::fromUtf8(path))));
    // 0640 shuts others out, so a file written anew with ordinary permissions would show as a
    // different mode.
    QVERIFY(::chmod(QFile::encodeName(theirs).constData(), 0640) == 0);
    const PlacesRun run = runPlaces({"import", "photos"}, tree.path());
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(fileBytes(theirs), QByteArray("Picnic;2008-05-04;46.9,17.9\ntheirs;2018-01-01;1.000000,2.000000;new.jpg\n"));
    QCOMPARE(ownerAndMode(theirs), QByteArray("65534:65534 640"));
    // A new file in a folder of theirs is theirs too.
    QCOMPARE(ownerAndMode(tree.filePath("photos/fresh/location.info")).split(' ').first(), QByteArray("65534:65534"));

    // An ordinary user's file of an unusual mode keeps it as well.
    if (const QString why = whyNoOrdinaryUser(); !why.isEmpty())
        QSKIP(qPrintable(why));
    // 0604 lets others read but not the group, a mode that no usual umask produces; it can only
    // come from the old file.
    QVERIFY(::chmod(QFile::encodeName(theirs).constData(), 0604) == 0);
    for (const char *folder : {"", "photos"})
        QVERIFY(openToOrdinaryUser(tree.filePath(QString::fromUtf8(folder))));
    // A new picture is needed, because new.jpg is listed by now and the run would have nothing to
    // write. It lies far from the other places and so asks for a line of its own.
    QVERIFY(makeTree(tree, {{"photos/theirs/later.jpg", at(5.0, 6.0, "2018:01:03 10:00:00")}}));
    QVERIFY(giveToNobody(tree.filePath("photos/theirs/later.jpg")));
    // Only theirs may change: the picture in fresh was listed by the first run.
    const PlacesRun asUser = runPlaces({"import", "photos"}, tree.path(), testEnvironment(), ordinaryUserPrefix());
    QCOMPARE(asUser.exitCode, 0);
    QCOMPARE(asUser.standardOutput, QByteArray("photos/theirs/location.info: 1 place added\n"));
    QCOMPARE(ownerAndMode(theirs), QByteArray("65534:65534 604"));
}

void TestImport::linkKeepsPointingWhereItDid()
{
    TestTree tree{"lists/lake.txt << Picnic;2008-05-04;46.9,17.9\n", "photos/lake/location.info -> ../../lists/lake.txt"};
    QVERIFY(tree.isValid());
    QVERIFY(makeTree(tree, {{"photos/lake/new.jpg", at(1.0, 2.0, "2018:01:01 10:00:00")}}));
    const QString target = tree.filePath("lists/lake.txt");
    // Run by root, a target replaced by a new file would belong to root. Giving it to someone else
    // first makes that visible.
    if (runningAsRoot())
        QVERIFY(giveToNobody(target));
    // An unusual mode serves the same end for an ordinary user: a new file would not have it.
    QVERIFY(::chmod(QFile::encodeName(target).constData(), 0604) == 0);
    const QByteArray before = ownerAndMode(target);
    const PlacesRun run = runPlaces({"import", "photos"}, tree.path());
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(run.standardOutput, QByteArray("photos/lake/location.info: 1 place added\n"));
    const QString link = tree.filePath("photos/lake/location.info");
    // readlink writes no terminating zero. The array starts out as zeros and one byte is held
    // back, so the text always ends.
    char pointsTo[256] = {};
    QVERIFY(::readlink(QFile::encodeName(link).constData(), pointsTo, sizeof pointsTo - 1) > 0);
    // The text of the link is compared and not just where it leads, so a link rewritten with an
    // absolute path would fail too.
    QCOMPARE(QByteArray(pointsTo), QByteArray("../../lists/lake.txt"));
    QCOMPARE(fileBytes(target), QByteArray("Picnic;2008-05-04;46.9,17.9\nlake;2018-01-01;1.000000,2.000000;new.jpg\n"));
    QCOMPARE(ownerAndMode(target), before);
    // The folder of the target must hold no second file either, for instance one written beside it
    // to be renamed.
    QCOMPARE(QDir(tree.filePath("lists")).entryList(QDir::Files | QDir::Hidden), QStringList{"lake.txt"});
}

void TestImport::verboseNamesEverySkippedPicture()
{
    TestTree tree{"photos/a/notes.jpg << not a picture at all"};
    // One picture for each reason to be skipped. zero.jpg has 25/0 minutes, which is no number;
    // null.jpg has proper fractions that all come to 0, the position 0,0.
    QVERIFY(makeTree(tree, {
        {"photos/a/nogps.jpg", {"set Exif.Photo.DateTimeOriginal 2012:03:01 10:00:00"}},
        {"photos/a/zero.jpg",
         gpsCommands(QStringLiteral("N"), QStringLiteral("40/1 25/0 0/1"), QStringLiteral("W"),
                     QStringLiteral("3/1 42/1 0/1"))},
        {"photos/a/good.jpg", at(1.0, 2.0, "2018:01:01 10:00:00")},
        {"photos/b/null.jpg",
         gpsCommands(QStringLiteral("N"), QStringLiteral("0/1 0/1 0/1"), QStringLiteral("E"),
                     QStringLiteral("0/1 0/1 0/1"))},
        {"photos/b/semi;colon.jpg", at(3.0, 4.0, "2018:01:02 10:00:00")},
    }));
    // 2 and 5 are more than 6 because semi;colon.jpg counts twice: it has a position, so it is
    // geotagged, but no line can hold its name, so it is skipped as well. good.jpg alone leads to
    // a file.
    const QByteArray summary = "6 pictures read, 2 geotagged (0 listed already), 5 skipped (1 not a picture, 1 no GPS "
                               "position, 1 zero denominator in the GPS position, 1 GPS position 0,0 (no fix), 1 named "
                               "with \";\", a line break or a character the locale cannot write); 1 file to create, 0 "
                               "to extend; nothing written\n";
    const PlacesRun verbose = runPlaces({"import", "--dry-run", "--verbose", "photos"}, tree.path());
    QCOMPARE(verbose.exitCode, 0);
    // The skipped pictures come before the summary, in the order of their paths across both
    // folders.
    QCOMPARE(verbose.standardError, "photos/a/nogps.jpg: no GPS position\n"
                                    "photos/a/notes.jpg: not a picture\n"
                                    "photos/a/zero.jpg: zero denominator in the GPS position\n"
                                    "photos/b/null.jpg: GPS position 0,0 (no fix)\n"
                                    "photos/b/semi;colon.jpg: named with \";\", a line break or a character the "
                                    "locale cannot write\n" + summary);
    const PlacesRun quiet = runPlaces({"import", "--dry-run", "photos"}, tree.path());
    QCOMPARE(quiet.standardError, summary);
    // --verbose may add to standard error only; the plan on standard output has to be the same
    // with and without it.
    QCOMPARE(quiet.standardOutput, verbose.standardOutput);
}

// What real archives hold, every case in one tree: a second import finds
// each of them done and changes no byte, no owner and no time.
void TestImport::everyCaseTwiceChangesNothing()
{
    // lists is outside the archive given to import, so linked.txt can be reached only through the
    // link. The line in latin1 is not valid UTF-8, and the one in crlf ends with a carriage
    // return.
    TestTree tree{"archive/arezzo/location.info << Arezzo, my trip;2008.10.22;43.4675,11.8851\n",
                  "archive/arezzo-named/location.info << Arezzo;2008.10.22;43.4675,11.8851;IMG_0.jpg\n",
                  "archive/latin1/location.info << Caf\xe9;2008-05-04;10.0,10.0\n",
                  "archive/crlf/location.info << Picnic;2008-05-04;46.9,17.9\r\n",
                  "archive/owned/location.info << Mine;2008-05-04;46.9,17.9\n",
                  "lists/linked.txt << Linked;2008-05-04;46.9,17.9\n",
                  "archive/linked/location.info -> ../../lists/linked.txt"};
    QVERIFY(tree.isValid());
    // The image descriptions are not to become titles; the lines expected below carry the folders'
    // names. precedence has 40,20 in EXIF and 41,21 in XMP, and a sidecar with 42,22 follows: all
    // so far apart that the written position tells which was used.
    QVERIFY(makeTree(tree, {
        {"archive/sony/DSC00001.jpg", at(41.9, 12.5, "2015:04:01 10:00:00") + "set Exif.Image.ImageDescription SONY DSC"},
        {"archive/olympus/P1010001.jpg",
         at(35.0, 135.0, "2015:04:02 10:00:00") + "set Exif.Image.ImageDescription OLYMPUS DIGITAL CAMERA         "},
        {"archive/arezzo/IMG_1.jpg", at(43.46754, 11.88512, "2015:04:03 10:00:00")},
        {"archive/arezzo-named/IMG_2.jpg", at(43.46754, 11.88512, "2015:04:04 10:00:00")},
        {"archive/lightroom/IMG_3.jpg",
         {"set Xmp.exif.GPSLatitude 47,29.5N", "set Xmp.exif.GPSLongitude 19,2.4E",
          "set Exif.Photo.DateTimeOriginal 2015:04:05 10:00:00"}},
        {"archive/raw/IMG_4.tif", {"set Exif.Photo.DateTimeOriginal 2015:04:06 10:00:00"}},
        {"archive/raw/IMG_5.png", {"set Exif.Photo.DateTimeOriginal 2015:04:07 10:00:00"}},
        {"archive/precedence/IMG_6.jpg",
         at(40.0, 20.0, "2015:04:08 10:00:00") + "set Xmp.exif.GPSLatitude 41,0.0N" + "set Xmp.exif.GPSLongitude 21.0"},
        {"archive/latin1/new.jpg", at(11.0, 11.0, "2015:04:09 10:00:00")},
        {"archive/crlf/new.jpg", at(1.0, 2.0, "2015:04:10 10:00:00")},
        {"archive/owned/new.jpg", at(3.0, 4.0, "2015:04:11 10:00:00")},
        {"archive/linked/new.jpg", at(5.0, 6.0, "2015:04:12 10:00:00")},
    }));
    QString error;
    // Two ways of naming a sidecar: .xmp in place of the picture's extension here, and added after
    // it for IMG_5.png. The positions also come in two notations, 48.0 in degrees and 45,30.0N in
    // degrees and minutes, which is 45.5.
    QVERIFY2(makeSidecar(tree.filePath("archive/raw/IMG_4.xmp"),
                         {"set Xmp.exif.GPSLatitude 48.0", "set Xmp.exif.GPSLongitude 16.0"}, error),
             qPrintable(error));
    QVERIFY2(makeSidecar(tree.filePath("archive/raw/IMG_5.png.xmp"),
                         {"set Xmp.exif.GPSLatitude 45,30.0N", "set Xmp.exif.GPSLongitude 13,45.0E"}, error),
             qPrintable(error));
    QVERIFY2(makeSidecar(tree.filePath("archive/precedence/IMG_6.xmp"),
                         {"set Xmp.exif.GPSLatitude 42.0", "set Xmp.exif.GPSLongitude 22.0"}, error),
             qPrintable(error));
    const QString owned = tree.filePath("archive/owned/location.info");
    if (runningAsRoot())
        QVERIFY(giveToNobody(owned));
    QVERIFY(::chmod(QFile::encodeName(owned).constData(), 0640) == 0);
    // Read after the change of owner and mode, to be compared after each of the two imports.
    const QByteArray ownedBefore = ownerAndMode(owned);

    const PlacesRun first = runPlaces({"import", "archive"}, tree.path());
    // The status is 1 although eight files were written, because the one in latin1 could not be
    // extended.
    QCOMPARE(first.exitCode, 1);
    QCOMPARE(first.standardOutput, QByteArray("archive/crlf/location.info: 1 place added\n"
                                              "archive/lightroom/location.info: created with 1 place\n"
                                              "archive/linked/location.info: 1 place added\n"
                                              "archive/olympus/location.info: created with 1 place\n"
                                              "archive/owned/location.info: 1 place added\n"
                                              "archive/precedence/location.info: created with 1 place\n"
                                              "archive/raw/location.info: created with 2 places\n"
                                              "archive/sony/location.info: created with 1 place\n"));
    QVERIFY2(first.standardError.startsWith("geofold-places import: 'archive/latin1/location.info' is not in the "
                                            "locale's encoding (UTF-8), it seems to be in Latin-1: "),
             first.standardError);
    // The twelve are one picture in each of the folders and two in raw. Near a place are those of
    // arezzo and arezzo-named. Created are lightroom, olympus, precedence, raw and sony, extended
    // are crlf, linked and owned.
    QVERIFY2(first.standardError.endsWith("12 pictures read, 12 geotagged (0 listed already, 2 near a listed place), "
                                          "0 skipped; 5 files created, 3 extended, 1 not in the locale's encoding\n"),
             first.standardError);
    // All eleven folders are compared, those left alone too. The position in lightroom was given
    // in minutes: 47 + 29.5/60 is 47.491667 and 19 + 2.4/60 is 19.04. In precedence the EXIF
    // position has won over both others.
    const QList<std::pair<const char *, QByteArray>> files = {
        {"arezzo", "Arezzo, my trip;2008.10.22;43.4675,11.8851\n"},
        {"arezzo-named", "Arezzo;2008.10.22;43.4675,11.8851;IMG_0.jpg\n"},
        {"crlf", "Picnic;2008-05-04;46.9,17.9\r\ncrlf;2015-04-10;1.000000,2.000000;new.jpg\r\n"},
        {"latin1", "Caf\xe9;2008-05-04;10.0,10.0\n"},
        {"lightroom", "lightroom;2015-04-05;47.491667,19.040000;IMG_3.jpg\n"},
        {"linked", "Linked;2008-05-04;46.9,17.9\nlinked;2015-04-12;5.000000,6.000000;new.jpg\n"},
        {"olympus", "olympus;2015-04-02;35.000000,135.000000;P1010001.jpg\n"},
        {"owned", "Mine;2008-05-04;46.9,17.9\nowned;2015-04-11;3.000000,4.000000;new.jpg\n"},
        {"precedence", "precedence;2015-04-08;40.000000,20.000000;IMG_6.jpg\n"},
        {"raw", "raw;2015-04-06;48.000000,16.000000;IMG_4.tif\nraw;2015-04-07;45.500000,13.750000;IMG_5.png\n"},
        {"sony", "sony;2015-04-01;41.900000,12.500000;DSC00001.jpg\n"},
    };
    for (const auto &[folder, bytes] : files)
        QCOMPARE(fileBytes(tree.filePath(QStringLiteral("archive/%1/location.info").arg(QString::fromUtf8(folder)))),
                 bytes);
    QCOMPARE(ownerAndMode(owned), ownedBefore);
    // fileBytes reads through the link, so it would not notice a plain file put in its place.
    QVERIFY(QFileInfo(tree.filePath("archive/linked/location.info")).isSymLink());

    const QMap<QString, QByteArray> imported = snapshot(tree.path());
    // The snapshot holds no times, so they are kept beside it under the same paths.
    QMap<QString, QDateTime> modified;
    for (const QString &path : imported.keys())
        modified.insert(path, QFileInfo(path).lastModified());
    const PlacesRun second = runPlaces({"import", "archive"}, tree.path());
    QCOMPARE(second.exitCode, 1);
    QCOMPARE(second.standardOutput, QByteArray());
    // Nine are listed now: twelve without the two near a place and without the one in latin1,
    // which could not be written. That file also brings the status 1 again.
    QVERIFY2(second.standardError.endsWith("12 pictures read, 12 geotagged (9 listed already, 2 near a listed place), "
                                           "0 skipped; 0 files created, 0 extended, 1 not in the locale's encoding\n"),
             second.standardError);
    QCOMPARE(snapshot(tree.path()), imported);
    for (const QString &path : imported.keys())
        QCOMPARE(QFileInfo(path).lastModified(), modified.value(path));
    QCOMPARE(ownerAndMode(owned), ownedBefore);
}

// A large folder's pictures are read on several threads: the lines must be
// those of a run on one processor, in the same order.
void TestImport::largeFolderReadsAsOnOneProcessor()
{
    // With a single processor both runs would be alike, and their agreement would show nothing.
    if (QThread::idealThreadCount() < 2)
        QSKIP("one processor: there is nothing to compare with");
    if (QStandardPaths::findExecutable(QStringLiteral("taskset")).isEmpty())
        QSKIP("taskset (util-linux) is not installed to hold a run to one processor");
    TestTree tree;
    QVERIFY(tree.makeFolder("big"));
    // 320 pictures share 16 positions, 20 to each, so tagPictures can tag a whole group in one
    // call.
    constexpr int pictures = 320;
    constexpr int positions = 16;
    QList<QStringList> byPosition(positions);
    for (int index = 0; index < pictures; ++index) {
        // Three digits with leading zeros make the order by name the same as the order by number.
        const QString path = tree.filePath(QStringLiteral("big/p%1.jpg").arg(index, 3, 10, QLatin1Char('0')));
        QVERIFY(QFile::copy(basePicture, path));
        // Neighbours in the folder go to different groups: p000 and p016 share a position, p000
        // and p001 do not. The order by date thus differs from the order by name.
        byPosition[index % positions].append(path);
    }
    for (int position = 0; position < positions; ++position) {
        QString error;
        const QByteArray taken = QStringLiteral("2019:01:%1 10:00:00").arg(position + 1, 2, 10, QLatin1Char('0')).toUtf8();
        // Position 0 is 10,20 on 1 January and position 15 is 11.5,21.5 on 16 January.
        QVERIFY2(tagPictures(byPosition[position], at(10 + position * 0.1, 20 + position * 0.1, taken.constData()), error),
                 qPrintable(error));
    }
    // Being dry, the first run leaves no file behind; otherwise the second would find every
    // picture listed and print something else.
    const PlacesRun parallel = runPlaces({"import", "--dry-run", "--each-picture", "big"}, tree.path());
    // taskset holds the program to processor 0, so its output is the one to measure the threaded
    // run by.
    const PlacesRun single = runPlaces({"import", "--dry-run", "--each-picture", "big"}, tree.path(), testEnvironment(),
                                       {"taskset", "-c", "0"});
    QCOMPARE(parallel.exitCode, 0);
    QCOMPARE(single.exitCode, 0);
    QCOMPARE(parallel.standardOutput, single.standardOutput);
    QCOMPARE(parallel.standardError, single.standardError);
    const QList<QByteArray> lines = parallel.standardOutput.split('\n');
    // The output ends with a line feed, so split gives one empty piece more: 1 + 320 + 1 is 322.
    QCOMPARE(lines.size(), pictures + 2); // the file's line, a line a picture, the end
    QCOMPARE(lines[1], QByteArray("  p000.jpg;2019-01-01;10.000000,20.000000;p000.jpg"));
    QCOMPARE(lines[pictures], QByteArray("  p319.jpg;2019-01-16;11.500000,21.500000;p319.jpg"));
}

// Every other test reads standard error through a pipe and finds the
// summary alone there; on a terminal the progress line comes first.
void TestImport::progressOnlyOnATerminal()
{
    if (QStandardPaths::findExecutable(QStringLiteral("script")).isEmpty())
        QSKIP("script (util-linux) is not installed to give the program a terminal");
    TestTree tree;
    QVERIFY(makeTree(tree, {{"photos/a.jpg", at(1.0, 2.0, "2018:01:01 10:00:00")}}));
    QProcess process;
    process.setWorkingDirectory(tree.path());
    process.setProcessEnvironment(testEnvironment());
    const QString command = QStringLiteral("'%1' import --dry-run photos").arg(placesBinary());
    // script gives the command a terminal and passes on what appears there, standard error
    // included. -e hands on the command's exit status, without which the check below would see
    // only that of script; the recording goes to /dev/null.
    process.start(QStringLiteral("script"), {"-qec", command, "/dev/null"});
    QVERIFY(process.waitForFinished(60000));
    QCOMPARE(process.exitCode(), 0);
    const QByteArray screen = process.readAllStandardOutput();
    // A carriage return and the code to erase the line come first, so that each state of the
    // progress line overwrites the one before.
    const qsizetype progress = screen.indexOf("\r\033[K1 folder, 1 picture read");
    // The words up to "geotagged" are needed: "1 picture read" alone would match the progress line
    // too.
    const qsizetype summary = screen.indexOf("1 picture read, 1 geotagged");
    QVERIFY2(progress >= 0 && summary > progress, screen);
}

void TestImport::unwritableFolderIsReportedRestWritten()
{
    TestTree tree;
    // The locked folder sorts before the open one, so the run meets the failure first and must go
    // on after it.
    QVERIFY(makeTree(tree, {{"photos/a-locked/a.jpg", at(1.0, 2.0, "2018:01:01 10:00:00")},
                            {"photos/b-open/b.jpg", at(3.0, 4.0, "2018:01:02 10:00:00")}}));
    QStringList prefix;
    const auto everyone = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadOther | QFile::ExeOther;
    if (runningAsRoot()) {
        // Root writes anywhere; the failure needs an ordinary user.
        prefix = ordinaryUserPrefix();
        QVERIFY(QFile::setPermissions(tree.path(), everyone));
        QVERIFY(QFile::setPermissions(tree.filePath("photos"), everyone));
        // The ordinary user is neither the owner nor in need of a group here, so the right to
        // write has to be given to others.
        QVERIFY(QFile::setPermissions(tree.filePath("photos/b-open"), everyone | QFile::WriteOther));
    }
    const QString locked = tree.filePath("photos/a-locked");
    // Comes after the pictures are made, as nothing can be put into the folder any more. It stays
    // readable, so a.jpg is found and only the writing fails.
    QVERIFY(QFile::setPermissions(locked, QFile::ReadOwner | QFile::ExeOwner | QFile::ReadOther | QFile::ExeOther));
    const PlacesRun run = runPlaces({"import", "photos"}, tree.path(), testEnvironment(), prefix);
    // Undone before any check, because a failing check returns at once and would leave a folder
    // whose contents cannot be removed.
    QFile::setPermissions(locked, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // A run that did not finish is blamed on the prefix only when there was one; for an ordinary
    // user the checks below still apply.
    if (!run.finished && runningAsRoot())
        QSKIP("could not drop privileges with setpriv");
    QCOMPARE(run.exitCode, 1);
    // The text after the colon gives the reason and is left open; the path and the wording before
    // it are not.
    QVERIFY2(run.standardError.startsWith("geofold-places import: cannot write 'photos/a-locked/location.info': "),
             run.standardError);
    QVERIFY2(run.standardError.endsWith("; 0 files created, 1 extended, 1 could not be read or written\n")
                 || run.standardError.endsWith("; 1 file created, 0 extended, 1 could not be read or written\n"),
             run.standardError);
    QCOMPARE(run.standardOutput, QByteArray("photos/b-open/location.info: created with 1 place\n"));
    // The failed attempt must leave no half-written or temporary file beside the picture.
    QCOMPARE(QDir(locked).entryList(QDir::Files | QDir::Hidden), QStringList{"a.jpg"});
    QCOMPARE(fileBytes(tree.filePath("photos/b-open/location.info")),
             QByteArray("b-open;2018-01-02;3.000000,4.000000;b.jpg\n"));
}

// A location file that cannot be read could hold anything: nothing may
// replace it.
void TestImport::unreadableLocationFileIsLeftAlone()
{
    TestTree tree{"photos/hand/location.info << Secret;2000-01-01;1,2;old.jpg\n"};
    QVERIFY(makeTree(tree, {{"photos/hand/new.jpg", at(1.0, 2.0, "2018:01:01 10:00:00")}}));
    QStringList prefix;
    if (runningAsRoot()) {
        // Root reads every file; the unreadable one needs an ordinary user.
        prefix = ordinaryUserPrefix();
        // The folders are opened for writing as well, so nothing but the mode of the file itself
        // stands in import's way.
        const auto everyone = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadOther
                            | QFile::WriteOther | QFile::ExeOther;
        for (const char *folder : {"", "photos", "photos/hand"})
            QVERIFY(QFile::setPermissions(tree.filePath(QString::fromUtf8(folder)), everyone));
    }
    const QString file = tree.filePath("photos/hand/location.info");
    // The owner may write the file but not read it. Writing it would thus be possible, and only
    // import's own restraint keeps the old line.
    QVERIFY(QFile::setPermissions(file, QFile::WriteOwner));
    const PlacesRun run = runPlaces({"import", "photos"}, tree.path(), testEnvironment(), prefix);
    // Has to be done before the contents are compared, since fileBytes could not open the file
    // otherwise and would give "<missing>".
    QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner);
    if (!run.finished && runningAsRoot())
        QSKIP("could not drop privileges with setpriv");
    QCOMPARE(run.exitCode, 1);
    QVERIFY2(run.standardError.startsWith("geofold-places import: cannot read 'photos/hand/location.info': "),
             run.standardError);
    // No message of a place added or a file created may appear, as there is only this one folder.
    QCOMPARE(run.standardOutput, QByteArray());
    QCOMPARE(fileBytes(file), QByteArray("Secret;2000-01-01;1,2;old.jpg\n"));
    QCOMPARE(QDir(tree.filePath("photos/hand")).entryList(QDir::Files | QDir::Hidden),
             (QStringList{"location.info", "new.jpg"}));
}

// As geofold does, the walk passes a folder it cannot read; the user is
// told which, and the run still succeeds.
void TestImport::unreadableFolderIsNamedAndPassedBy()
{
    TestTree tree;
    QVERIFY(makeTree(tree, {{"photos/a-locked/a.jpg", at(1.0, 2.0, "2018:01:01 10:00:00")},
                            {"photos/b-open/b.jpg", at(3.0, 4.0, "2018:01:02 10:00:00")}}));
    QStringList prefix;
    if (runningAsRoot()) {
        prefix = ordinaryUserPrefix();
        const auto everyone = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadOther
                            | QFile::WriteOther | QFile::ExeOther;
        // The empty name stands for the root of the tree. a-locked is left out of the list, and
        // the folders above it must be passable, or the run would fail earlier and for another
        // reason.
        for (const char *folder : {"", "photos", "photos/b-open"})
            QVERIFY(QFile::setPermissions(tree.filePath(QString::fromUtf8(folder)), everyone));
    }
    const QString locked = tree.filePath("photos/a-locked");
    // Without the rights to read and to enter, even the names in the folder stay unknown; a folder
    // that can be read but not written is the case tested above.
    QVERIFY(QFile::setPermissions(locked, QFile::WriteOwner));
    const PlacesRun run = runPlaces({"import", "photos"}, tree.path(), testEnvironment(), prefix);
    QFile::setPermissions(locked, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    if (!run.finished && runningAsRoot())
        QSKIP("could not drop privileges with setpriv");
    // The status is 0 here, unlike for a location file that cannot be read or written, which gives
    // 1.
    QCOMPARE(run.exitCode, 0);
    QVERIFY2(run.standardError.startsWith("geofold-places import: cannot read folder 'photos/a-locked': "),
             run.standardError);
    // The summary follows the message directly. a.jpg is not among the pictures read, nor does it
    // count as skipped.
    QVERIFY2(run.standardError.contains("; its pictures are left out\n1 picture read, 1 geotagged"), run.standardError);
    QVERIFY2(run.standardError.endsWith("; 1 file created, 0 extended; 1 folder could not be read\n"), run.standardError);
    QCOMPARE(run.standardOutput, QByteArray("photos/b-open/location.info: created with 1 place\n"));
}

void TestImport::usageErrors_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QByteArray>("errors");
    QTest::newRow("distance no number") << QStringList{"import", "-d=far", "photos"}
                                        << QByteArray("geofold-places: import: no number in '-d=far', expected "
                                                      "kilometres as in -d=0.5\n");
    // -d at the end of the line would take the next argument as its value, and there is none. The
    // form -d=0.5 carries its value with it.
    QTest::newRow("distance missing") << QStringList{"import", "photos", "-d"}
                                      << QByteArray("geofold-places: import: missing value after '-d'\n");
    QTest::newRow("no directory") << QStringList{"import", "--dry-run"}
                                  << QByteArray("geofold-places: import: no DIRECTORY given\n");
    // An option cut short is not completed: --each is refused although --each-picture begins with
    // it.
    QTest::newRow("unknown option") << QStringList{"import", "--each", "photos"}
                                    << QByteArray("geofold-places: import: unknown option '--each'\n");
}

void TestImport::usageErrors()
{
    QFETCH(QStringList, arguments);
    // The folder exists, so the error can only come from the arguments.
    TestTree tree{"photos/"};
    const PlacesRun run = runPlaces(arguments, tree.path());
    // Wrong usage has a status of its own, 2, apart from the 1 of a run that met files it could
    // not handle.
    QCOMPARE(run.exitCode, 2);
    QTEST(run.standardError, "errors");
    QCOMPARE(run.standardOutput, QByteArray());
}

// The main function without a GUI needs no display. The moc file is included below because the
// class with Q_OBJECT is declared in a .cpp and its generated code needs to see that declaration.
QTEST_GUILESS_MAIN(TestImport)
#include "tst_import.moc"
