// geofold-places import through the real binary on trees of pictures that
// the tests tag themselves (picture_maker.h): the location files it writes,
// byte for byte, what it leaves alone, its report and exit status, and the
// map geofold then draws from the imported tree, read back with node.

#include "picture_maker.h"
#include "places_process.h"
#include "support/geofold_process.h"
#include "support/node_script.h"
#include "support/test_tree.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>
#include <QTest>

#include <unistd.h>

namespace {

struct TreePicture {
    QString path;      // below the tree's root; the extension gives the format
    QStringList tags;  // exiv2 commands
};

QStringList at(double latitude, double longitude, const char *taken)
{
    return gpsCommands(latitude, longitude) << QStringLiteral("set Exif.Photo.DateTimeOriginal ") + taken;
}

QStringList operator+(QStringList commands, const char *command)
{
    return commands << QString::fromUtf8(command);
}

bool runningAsRoot()
{
    return ::geteuid() == 0;
}

QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// Every file below `root` with its bytes, to show that a run changed nothing.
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

}

class TestImport : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void importsTreeThenMapsIt();
    void dryRunWritesNothing();
    void grouping_data();
    void grouping();
    void titlesAndNamesReadBack();
    void writesInTheLocalesEncoding();
    void handWrittenFileKeptByteForByte_data();
    void handWrittenFileKeptByteForByte();
    void largeFolderReadsAsOnOneProcessor();
    void progressOnlyOnATerminal();
    void unwritableFolderIsReportedRestWritten();
    void unreadableLocationFileIsLeftAlone();
    void unreadableFolderIsNamedAndPassedBy();
    void usageErrors_data();
    void usageErrors();

private:
    bool makeTree(const TestTree &tree, const QList<TreePicture> &pictures);
    QString basePicture;
    QTemporaryDir tools;
};

void TestImport::initTestCase()
{
    const QString missing = missingPictureTool();
    if (!missing.isEmpty())
        QSKIP(qPrintable(missing + QStringLiteral(" is not installed (tools/run-tests installs it)")));
    basePicture = tools.filePath(QStringLiteral("base.jpg"));
    QString error;
    QVERIFY2(makePlainPicture(basePicture, error), qPrintable(error));
}

// JPEGs are copies of one drawn picture, tagged; other formats are made whole.
bool TestImport::makeTree(const TestTree &tree, const QList<TreePicture> &pictures)
{
    for (const TreePicture &picture : pictures) {
        const QString path = tree.filePath(picture.path);
        QString error;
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
    TestTree tree{"photos/hand/location.info << Picnic;2008.05.04;46.9,17.9;",
                  "photos/listed/location.info << Bridge;2009-01-01;47.5,19.0;one.jpg\n",
                  "photos/mixed/notes.jpg << not a picture at all", "photos/mixed/clip.mov << not a picture either"};
    QVERIFY(tree.isValid());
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
        {"photos/hand/new.jpg", at(46.91, 17.91, "2013:01:01 10:00:00")},
        {"photos/listed/one.jpg", at(47.5, 19.0, "2009:01:01 10:00:00")},
        {"photos/listed/two.jpg", at(47.5005, 19.0005, "2009:01:02 10:00:00")},
        {"photos/plain/nogps.jpg", {"set Exif.Image.DateTime 2014:01:01 10:00:00"}},
    }));
    QVERIFY(QFile::resize(tree.filePath("photos/mixed/cut.jpg"), 100));
    const QByteArray listedBefore = fileBytes(tree.filePath("photos/listed/location.info"));
    const QDateTime listedModified = QFileInfo(tree.filePath("photos/listed/location.info")).lastModified();

    const PlacesRun run = runPlaces({"import", "photos"}, tree.path());
    QVERIFY(run.finished);
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(run.standardOutput, QByteArray("photos/hand/location.info: 1 place added\n"
                                            "photos/lake/location.info: created with 1 place\n"
                                            "photos/mixed/location.info: created with 1 place\n"
                                            "photos/trip/location.info: created with 2 places\n"
                                            "photos/world/location.info: created with 4 places\n"));
    QCOMPARE(run.standardError,
             QByteArray("19 pictures read, 14 geotagged (2 listed already), 5 skipped (1 not a picture, 1 damaged or "
                        "truncated metadata, 2 no GPS position, 1 zero denominator in the GPS position); 4 files "
                        "created, 1 extended\n"));

    QCOMPARE(fileBytes(tree.filePath("photos/hand/location.info")),
             QByteArray("Picnic;2008.05.04;46.9,17.9;\nhand;2013-01-01;46.910000,17.910000;new.jpg\n"));
    QCOMPARE(fileBytes(tree.filePath("photos/lake/location.info")),
             QByteArray("lake;2009-06-02;47.501000,19.002000;IMG_2.jpg\n"));
    QCOMPARE(fileBytes(tree.filePath("photos/mixed/location.info")),
             QByteArray("mixed;2012-03-04;40.416800,-3.703800;tagged.png\n"));
    QCOMPARE(fileBytes(tree.filePath("photos/trip/location.info")),
             QByteArray("trip;2010-07-01;48.208200,16.373800;a.jpg\nOld town;2010-07-02;48.148600,17.107700;b.jpg\n"));
    QCOMPARE(fileBytes(tree.filePath("photos/world/location.info")),
             QByteArray("world;2011-01-01;-34.603700,-58.381600;south.jpg\n"
                        "world;2011-01-02;51.476900,0.000000;greenwich.jpg\n"
                        "world;2011-01-03;-16.500000,180.000000;fiji.jpg\n"
                        "world;2011-01-04;-16.500000,-180.000000;fiji-west.jpg\n"));
    // Every picture of the folder is listed: the file is not even rewritten.
    QCOMPARE(fileBytes(tree.filePath("photos/listed/location.info")), listedBefore);
    QCOMPARE(QFileInfo(tree.filePath("photos/listed/location.info")).lastModified(), listedModified);
    QVERIFY(!QFileInfo::exists(tree.filePath("photos/plain/location.info")));

    // A second import finds every picture listed and writes nothing.
    const QMap<QString, QByteArray> imported = snapshot(tree.path());
    const PlacesRun again = runPlaces({"import", "photos"}, tree.path());
    QCOMPARE(again.exitCode, 0);
    QCOMPARE(again.standardOutput, QByteArray());
    QVERIFY2(again.standardError.endsWith("14 geotagged (14 listed already), 5 skipped (1 not a picture, 1 damaged or "
                                          "truncated metadata, 2 no GPS position, 1 zero denominator in the GPS "
                                          "position); 0 files created, 0 extended\n"),
             again.standardError);
    QCOMPARE(snapshot(tree.path()), imported);

    // The map of the imported tree: one marker a group, as geofold melds them.
    if (!nodeAvailable())
        QSKIP("node is not installed (tools/run-tests installs it)");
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
    const QList<Marker> expected = {
        {"Picnic", 46.9, 17.9, {"2008 May 04", "2013 January 01", photos + "/hand/new.jpg"}},
        {"Bridge", 47.5, 19.0, {"2009 January 01", photos + "/listed/one.jpg", "2009 June 02", photos + "/lake/IMG_2.jpg"}},
        {"mixed", 40.4168, -3.7038, {"2012 March 04", photos + "/mixed/tagged.png"}},
        {"trip", 48.2082, 16.3738, {"2010 July 01", photos + "/trip/a.jpg"}},
        {"Old town", 48.1486, 17.1077, {"2010 July 02", photos + "/trip/b.jpg"}},
        {"world", -34.6037, -58.3816, {"2011 January 01", photos + "/world/south.jpg"}},
        {"world", 51.4769, 0.0, {"2011 January 02", photos + "/world/greenwich.jpg"}},
        {"world", -16.5, 180.0, {"2011 January 03", photos + "/world/fiji.jpg"}},
        {"world", -16.5, -180.0, {"2011 January 04", photos + "/world/fiji-west.jpg"}},
    };
    QCOMPARE(markers.markers.size(), expected.size());
    for (qsizetype index = 0; index < expected.size(); ++index) {
        const Marker &marker = expected[index];
        const LoadedMarker &actual = markers.markers[index];
        QCOMPARE(actual.title, QString::fromUtf8(marker.title));
        QCOMPARE(actual.latitude, marker.latitude);
        QCOMPARE(actual.longitude, marker.longitude);
        qsizetype from = 0;
        for (const QString &part : marker.labelParts) {
            from = actual.label.indexOf(part, from);
            QVERIFY2(from >= 0, qPrintable(part + QStringLiteral(" not in order in ") + actual.label));
        }
    }
}

void TestImport::dryRunWritesNothing()
{
    TestTree tree{"photos/hand/location.info << Picnic;2008-05-04;46.9,17.9\n"};
    QVERIFY(tree.isValid());
    QVERIFY(makeTree(tree, {{"photos/hand/new.jpg", at(46.95, 17.95, "2013:01:01 10:00:00")},
                            {"photos/new/a.jpg", at(1.5, 2.5, "2013:01:02 10:00:00")}}));
    const QMap<QString, QByteArray> before = snapshot(tree.path());
    const PlacesRun run = runPlaces({"import", "--dry-run", "photos"}, tree.path());
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(run.standardOutput, QByteArray("photos/hand/location.info: would get 1 place more\n"
                                            "  hand;2013-01-01;46.950000,17.950000;new.jpg\n"
                                            "photos/new/location.info: would be created with 1 place\n"
                                            "  new;2013-01-02;1.500000,2.500000;a.jpg\n"));
    QVERIFY2(run.standardError.endsWith("; 1 file to create, 1 to extend; nothing written\n"), run.standardError);
    QCOMPARE(snapshot(tree.path()), before);
}

void TestImport::grouping_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QByteArray>("expected");

    // Three pictures on a line, 1.1 km apart, the middle one first.
    QTest::newRow("default 2 km: the first picture's cluster takes both others")
        << QStringList() << QByteArray("walk;2015-05-01;10.010000,20.000000;b.jpg\n");
    QTest::newRow("-d=1: each picture its own place, a title where it has one")
        << QStringList{"-d=1"}
        << QByteArray("walk;2015-05-01;10.010000,20.000000;b.jpg\n"
                      "Summit;2015-05-02;10.000000,20.000000;a.jpg\nwalk;2015-05-03;10.020000,20.000000;c.jpg\n");
    QTest::newRow("-d=0 melds nothing")
        << QStringList{"-d=0"}
        << QByteArray("walk;2015-05-01;10.010000,20.000000;b.jpg\n"
                      "Summit;2015-05-02;10.000000,20.000000;a.jpg\nwalk;2015-05-03;10.020000,20.000000;c.jpg\n");
    QTest::newRow("--each-picture: titled by title or file name")
        << QStringList{"--each-picture"}
        << QByteArray("b.jpg;2015-05-01;10.010000,20.000000;b.jpg\n"
                      "Summit;2015-05-02;10.000000,20.000000;a.jpg\nc.jpg;2015-05-03;10.020000,20.000000;c.jpg\n");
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
    QVERIFY(makeTree(tree, {{"walk/a.jpg", at(10.0, 20.0, "2015:05:02 10:00:00") + "set Xmp.dc.title lang=x-default Summit"},
                            {"walk/b.jpg", at(10.01, 20.0, "2015:05:01 10:00:00")},
                            {"walk/c.jpg", at(10.02, 20.0, "2015:05:03 10:00:00")}}));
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
    QVERIFY(makeTree(tree, {
        {"odd/<img src=x onerror=\"alert('Ev il')\"> & \\x.jpg", at(5.0, 6.0, "2016:01:01 10:00:00")},
        {"odd/semi;colon.jpg", at(5.1, 6.1, "2016:01:02 10:00:00")},
        {"odd/titled.jpg", at(5.2, 6.2, "2016:01:03 10:00:00") + "set Xmp.dc.title lang=x-default Line one\nLine;two"},
    }));
    const PlacesRun run = runPlaces({"import", "--each-picture", "odd"}, tree.path());
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(fileBytes(tree.filePath("odd/location.info")),
             QByteArray("<img src=x onerror=\"alert('Ev il')\"> & \\x.jpg;2016-01-01;5.000000,6.000000;"
                        "<img src=x onerror=\"alert('Ev il')\"> & \\x.jpg\n"
                        "Line one Line two;2016-01-03;5.200000,6.200000;titled.jpg\n"));
    QVERIFY2(run.standardError.contains("1 skipped (1 named with \";\", a line break or a character the locale "
                                        "cannot write)"),
             run.standardError);
    // The lines read back as written: check finds nothing wrong with them.
    const PlacesRun check = runPlaces({"check", "odd"}, tree.path());
    QCOMPARE(check.standardOutput, QByteArray());
    QCOMPARE(check.standardError, QByteArray("1 file read, 2 places, 0 errors, 0 warnings\n"));
}

// Titles from XMP are UTF-8; a Latin-1 user's location files are Latin-1,
// old lines and new, as geofold reads them.
void TestImport::writesInTheLocalesEncoding()
{
    const QString latin1 = QStringLiteral("de_DE.ISO-8859-1");
    if (!localeAvailable(latin1))
        QSKIP("de_DE.ISO-8859-1 is not installed (tools/run-tests installs it)");
    TestTree tree;
    QVERIFY(tree.writeFile("hand/location.info", "Fr\xfc" "hst\xfc" "ck;2008-05-04;46.9,17.9\n"));
    QVERIFY(makeTree(tree, {{"hand/caf\xc3\xa9.jpg", at(1.0, 2.0, "2018:01:01 10:00:00") + "set Xmp.dc.title lang=x-default Caf\xc3\xa9 M\xc3\xbcller"}}));
    const PlacesRun run = runPlaces({"import", "hand"}, tree.path(), testEnvironment(latin1));
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(fileBytes(tree.filePath("hand/location.info")),
             QByteArray("Fr\xfc" "hst\xfc" "ck;2008-05-04;46.9,17.9\n"
                        "Caf\xe9 M\xfc" "ller;2018-01-01;1.000000,2.000000;caf\xe9.jpg\n"));
}

void TestImport::handWrittenFileKeptByteForByte_data()
{
    QTest::addColumn<QByteArray>("existing");
    QTest::addColumn<QByteArray>("expected");
    const QByteArray added = "hand;2017-02-03;46.950000,17.950000;new.jpg\n";
    QTest::newRow("last line without a line feed")
        << QByteArray("Picnic;2008.05.04;46.9,17.9") << QByteArray("Picnic;2008.05.04;46.9,17.9\n") + added;
    QTest::newRow("last line with one") << QByteArray("Picnic;;46.9,17.9\n") << QByteArray("Picnic;;46.9,17.9\n") + added;
    QTest::newRow("carriage returns, blank lines, comments and Latin-1 kept")
        << QByteArray("Picnic;2008.05.04;46.9,17.9\r\n\r\n# Balaton, sz\xe9p\n\n")
        << QByteArray("Picnic;2008.05.04;46.9,17.9\r\n\r\n# Balaton, sz\xe9p\n\n") + added;
    QTest::newRow("empty file") << QByteArray() << added;
    QTest::newRow("a picture named by a line of fewer fields is not listed")
        << QByteArray("new.jpg\n") << QByteArray("new.jpg\n") + added;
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
    QCOMPARE(QDir(tree.filePath("hand")).entryList(QDir::Files | QDir::Hidden),
             (QStringList{"location.info", "new.jpg"}));
}

// A large folder's pictures are read on several threads: the lines must be
// those of a run on one processor, in the same order.
void TestImport::largeFolderReadsAsOnOneProcessor()
{
    if (QThread::idealThreadCount() < 2)
        QSKIP("one processor: there is nothing to compare with");
    if (QStandardPaths::findExecutable(QStringLiteral("taskset")).isEmpty())
        QSKIP("taskset (util-linux) is not installed to hold a run to one processor");
    TestTree tree;
    QVERIFY(tree.makeFolder("big"));
    constexpr int pictures = 320;
    constexpr int positions = 16;
    QList<QStringList> byPosition(positions);
    for (int index = 0; index < pictures; ++index) {
        const QString path = tree.filePath(QStringLiteral("big/p%1.jpg").arg(index, 3, 10, QLatin1Char('0')));
        QVERIFY(QFile::copy(basePicture, path));
        byPosition[index % positions].append(path);
    }
    for (int position = 0; position < positions; ++position) {
        QString error;
        const QByteArray taken = QStringLiteral("2019:01:%1 10:00:00").arg(position + 1, 2, 10, QLatin1Char('0')).toUtf8();
        QVERIFY2(tagPictures(byPosition[position], at(10 + position * 0.1, 20 + position * 0.1, taken.constData()), error),
                 qPrintable(error));
    }
    const PlacesRun parallel = runPlaces({"import", "--dry-run", "--each-picture", "big"}, tree.path());
    const PlacesRun single = runPlaces({"import", "--dry-run", "--each-picture", "big"}, tree.path(), testEnvironment(),
                                       {"taskset", "-c", "0"});
    QCOMPARE(parallel.exitCode, 0);
    QCOMPARE(single.exitCode, 0);
    QCOMPARE(parallel.standardOutput, single.standardOutput);
    QCOMPARE(parallel.standardError, single.standardError);
    const QList<QByteArray> lines = parallel.standardOutput.split('\n');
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
    process.start(QStringLiteral("script"), {"-qec", command, "/dev/null"});
    QVERIFY(process.waitForFinished(60000));
    QCOMPARE(process.exitCode(), 0);
    const QByteArray screen = process.readAllStandardOutput();
    const qsizetype progress = screen.indexOf("\r\033[K1 folder, 1 picture read");
    const qsizetype summary = screen.indexOf("1 picture read, 1 geotagged");
    QVERIFY2(progress >= 0 && summary > progress, screen);
}

void TestImport::unwritableFolderIsReportedRestWritten()
{
    TestTree tree;
    QVERIFY(makeTree(tree, {{"photos/a-locked/a.jpg", at(1.0, 2.0, "2018:01:01 10:00:00")},
                            {"photos/b-open/b.jpg", at(3.0, 4.0, "2018:01:02 10:00:00")}}));
    QStringList prefix;
    const auto everyone = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadOther | QFile::ExeOther;
    if (runningAsRoot()) {
        // Root writes anywhere; the failure needs an ordinary user.
        prefix = QStringList{"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "--"};
        QVERIFY(QFile::setPermissions(tree.path(), everyone));
        QVERIFY(QFile::setPermissions(tree.filePath("photos"), everyone));
        QVERIFY(QFile::setPermissions(tree.filePath("photos/b-open"), everyone | QFile::WriteOther));
    }
    const QString locked = tree.filePath("photos/a-locked");
    QVERIFY(QFile::setPermissions(locked, QFile::ReadOwner | QFile::ExeOwner | QFile::ReadOther | QFile::ExeOther));
    const PlacesRun run = runPlaces({"import", "photos"}, tree.path(), testEnvironment(), prefix);
    QFile::setPermissions(locked, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    if (!run.finished && runningAsRoot())
        QSKIP("could not drop privileges with setpriv");
    QCOMPARE(run.exitCode, 1);
    QVERIFY2(run.standardError.startsWith("geofold-places import: cannot write 'photos/a-locked/location.info': "),
             run.standardError);
    QVERIFY2(run.standardError.endsWith("; 0 files created, 1 extended, 1 could not be read or written\n")
                 || run.standardError.endsWith("; 1 file created, 0 extended, 1 could not be read or written\n"),
             run.standardError);
    QCOMPARE(run.standardOutput, QByteArray("photos/b-open/location.info: created with 1 place\n"));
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
        prefix = QStringList{"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "--"};
        const auto everyone = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadOther
                            | QFile::WriteOther | QFile::ExeOther;
        for (const char *folder : {"", "photos", "photos/hand"})
            QVERIFY(QFile::setPermissions(tree.filePath(QString::fromUtf8(folder)), everyone));
    }
    const QString file = tree.filePath("photos/hand/location.info");
    QVERIFY(QFile::setPermissions(file, QFile::WriteOwner));
    const PlacesRun run = runPlaces({"import", "photos"}, tree.path(), testEnvironment(), prefix);
    QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner);
    if (!run.finished && runningAsRoot())
        QSKIP("could not drop privileges with setpriv");
    QCOMPARE(run.exitCode, 1);
    QVERIFY2(run.standardError.startsWith("geofold-places import: cannot read 'photos/hand/location.info': "),
             run.standardError);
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
        prefix = QStringList{"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "--"};
        const auto everyone = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadOther
                            | QFile::WriteOther | QFile::ExeOther;
        for (const char *folder : {"", "photos", "photos/b-open"})
            QVERIFY(QFile::setPermissions(tree.filePath(QString::fromUtf8(folder)), everyone));
    }
    const QString locked = tree.filePath("photos/a-locked");
    QVERIFY(QFile::setPermissions(locked, QFile::WriteOwner));
    const PlacesRun run = runPlaces({"import", "photos"}, tree.path(), testEnvironment(), prefix);
    QFile::setPermissions(locked, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    if (!run.finished && runningAsRoot())
        QSKIP("could not drop privileges with setpriv");
    QCOMPARE(run.exitCode, 0);
    QVERIFY2(run.standardError.startsWith("geofold-places import: cannot read folder 'photos/a-locked': "),
             run.standardError);
    QVERIFY2(run.standardError.contains("; its pictures are left out\n1 picture read, 1 geotagged"), run.standardError);
    QVERIFY2(run.standardError.endsWith("; 1 file created, 0 extended; 1 folder could not be read\n"), run.standardError);
    QCOMPARE(run.standardOutput, QByteArray("photos/b-open/location.info: created with 1 place\n"));
}

void TestImport::usageErrors_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QByteArray>("errors");
    QTest::newRow("distance no number") << QStringList{"import", "-d=far", "photos"}
                                        << QByteArray("geofold-places: import: -d needs a number of kilometres, not 'far'\n");
    QTest::newRow("distance missing") << QStringList{"import", "photos", "-d"}
                                      << QByteArray("geofold-places: import: missing value after '-d'\n");
    QTest::newRow("no directory") << QStringList{"import", "--dry-run"}
                                  << QByteArray("geofold-places: import: no DIRECTORY given\n");
    QTest::newRow("unknown option") << QStringList{"import", "--each", "photos"}
                                    << QByteArray("geofold-places: import: unknown option '--each'\n");
}

void TestImport::usageErrors()
{
    QFETCH(QStringList, arguments);
    TestTree tree{"photos/"};
    const PlacesRun run = runPlaces(arguments, tree.path());
    QCOMPARE(run.exitCode, 2);
    QTEST(run.standardError, "errors");
    QCOMPARE(run.standardOutput, QByteArray());
}

QTEST_GUILESS_MAIN(TestImport)
#include "tst_import.moc"
