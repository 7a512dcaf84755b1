// publish's private zones through the real binary: a place inside a zone
// leaves no trace in any byte of the site (its title, folder, picture name,
// its coordinates as written and as the tiles round them, its thumbnail's
// bytes), the counts drop by one while a neighbour just outside stays, and a
// zone that cannot be read stops the run before SITE is touched.

#include "picture_maker.h"
#include "places_process.h"
#include "support/folder_snapshot.h"
#include "support/test_tree.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <QStandardPaths>
#include <QTest>

namespace {

// Callers name the photo tree and SITE relative to `work`, then look for the result under the same
// folder, so `work` has to be the path of the test's own tree.
PlacesRun publish(const QStringList &arguments, const QString &work)
{
    return runPlaces(QStringList{QStringLiteral("publish")} + arguments, work);
}

// Every file below `site`, path -> bytes.
QMap<QString, QByteArray> siteFiles(const QString &site)
{
    QMap<QString, QByteArray> files;
    // Hidden files are walked too, since a dot file left in the site would give a place away as
    // well as any other.
    QDirIterator walk(site, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (walk.hasNext()) {
        QFile file(walk.next());
        if (file.open(QIODevice::ReadOnly))
            files.insert(QDir(site).relativeFilePath(file.fileName()), file.readAll());
    }
    return files;
}

// The files of `site` (lower-cased) that hold `needle` (lower case).
QStringList filesHolding(const QMap<QString, QByteArray> &files, const QByteArray &needle)
{
    // A path counts as well as the bytes, so a file merely named after the place is reported even
    // when its content says nothing.
    QStringList holding;
    for (auto file = files.cbegin(); file != files.cend(); ++file)
        if (file.value().toLower().contains(needle) || file.key().toLower().contains(QString::fromUtf8(needle)))
            holding << file.key();
    return holding;
}

// Takes the first `"name":digits` in the script, or -1 where there is none. The opening quote is
// part of the pattern, so asking for "groups" cannot match the tail of a longer key. A count
// missing from both sites still fails the comparison below, because -1 is then held against -1 - 1
// = -2.
long long siteCount(const QByteArray &siteScript, const char *name)
{
    const QRegularExpression count(QStringLiteral("\"%1\":(\\d+)").arg(QLatin1String(name)));
    const QRegularExpressionMatch match = count.match(QString::fromUtf8(siteScript));
    return match.hasMatch() ? match.captured(1).toLongLong() : -1;
}

// Relies on the relative keys that siteFiles() makes; with absolute paths no name would start with
// "thumbnails/".
QSet<QString> thumbnailNames(const QMap<QString, QByteArray> &files)
{
    QSet<QString> names;
    for (const QString &path : files.keys())
        if (path.startsWith(QStringLiteral("thumbnails/")) && path.endsWith(QStringLiteral(".jpg")))
            names.insert(path);
    return names;
}

}

class TestPublishPrivate : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void aPlaceInAZoneLeavesNoTrace_data();
    void aPlaceInAZoneLeavesNoTrace();
    void badZonesWriteNothing_data();
    void badZonesWriteNothing();

private:
    // photos/quuxhaven: the place to hide, with a picture of its own;
    // photos/nearby: a place 9 km away with another picture; photos/far: two
    // places on other continents.
    void makeTree(TestTree &tree);
};

void TestPublishPrivate::initTestCase()
{
    // QSKIP in initTestCase() skips all the tests of the class, so a machine without the picture
    // tools reports a skip and not a failure.
    if (const QString tool = missingPictureTool(); !tool.isEmpty())
        QSKIP(qPrintable(tool + QStringLiteral(" is not installed")));
}

void TestPublishPrivate::makeTree(TestTree &tree)
{
    // The words are ones no other part of a site would hold by chance, so a hit can only come from
    // this place. The six decimals leave room to search for shortened forms of the coordinates
    // too.
    QVERIFY(tree.writeFile(QStringLiteral("photos/quuxhaven/location.info"),
                           "Zyxwv cottage;2011-11-17;47.123457,19.654321;secretpic.jpg\n"));
    QVERIFY(tree.writeFile(QStringLiteral("photos/nearby/location.info"), "Neighbour hill;2012-03-04;47.2,19.7;hill.jpg\n"));
    // Two places in one folder bring the tree to four places in three folders, which is where the
    // count of 3 after hiding one comes from.
    QVERIFY(tree.writeFile(QStringLiteral("photos/far/location.info"),
                           "Harbour;2013-05-06;-33.8688,151.2093\nGate;2014-07-08;52.5163,13.3777\n"));
    QString error;
    // The two pictures differ in size so that their thumbnails differ too; the test expects two of
    // them and searches for the bytes of one.
    QVERIFY2(makePlainPicture(tree.filePath(QStringLiteral("photos/quuxhaven/secretpic.jpg")), error,
                              QStringLiteral("640x480")),
             qPrintable(error));
    QVERIFY2(makePlainPicture(tree.filePath(QStringLiteral("photos/nearby/hill.jpg")), error, QStringLiteral("320x200")),
             qPrintable(error));
}

void TestPublishPrivate::aPlaceInAZoneLeavesNoTrace_data()
{
    // `zone` holds one or more LAT,LON,KM entries joined by '|', a separator of this test alone:
    // it is split before publish sees any of it. Each list of zones is run both ways, as options
    // and as a file.
    QTest::addColumn<bool>("fromFile");
    QTest::addColumn<QString>("zone");
    // 3 km around it; the neighbour is 9 km away and must stay.
    QTest::newRow("option") << false << QStringLiteral("47.12,19.65,3");
    QTest::newRow("file") << true << QStringLiteral("47.12,19.65,3");
    // Zones elsewhere do not matter when one holds the place.
    QTest::newRow("option among others") << false << QStringLiteral("0,0,1|47.1235,19.6543,0.05|-10,-10,500");
    // The middle zone reaches only 50 m. Its centre is the place's position rounded to four
    // decimals, about 5 m away, so this row also shows that a small radius in kilometres is
    // honoured.
    QTest::newRow("file among others") << true << QStringLiteral("0,0,1|47.1235,19.6543,0.05|-10,-10,500");
}

// Publishes the same tree twice, without zones and with them, and compares the two sites file by
// file. The open site is the control that shows what the hidden one would have held.
void TestPublishPrivate::aPlaceInAZoneLeavesNoTrace()
{
    QFETCH(bool, fromFile);
    QFETCH(QString, zone);
    TestTree tree{"work/"};
    makeTree(tree);
    const PlacesRun open = publish({QStringLiteral("photos"), QStringLiteral("open")}, tree.path());
    QVERIFY2(open.finished && open.exitCode == 0, open.standardError.constData());

    QStringList zoneArguments;
    const QStringList zones = zone.split(QLatin1Char('|'));
    if (fromFile) {
        // The comment line, the blank line and the spaces round each zone all have to be passed
        // over by the reader, or the run below would not exit with 0.
        QByteArray lines = "# kept to ourselves\n\n";
        for (const QString &one : zones)
            lines += "  " + one.toUtf8() + "   \n";
        QVERIFY(tree.writeFile(QStringLiteral("zones.txt"), lines));
        zoneArguments << QStringLiteral("--exclude-file") << tree.filePath(QStringLiteral("zones.txt"));
    } else {
        for (const QString &one : zones)
            zoneArguments << QStringLiteral("--exclude-near") << one;
    }
    // This goes to a SITE of its own: publishing over "open" would keep the hidden place's
    // thumbnail for the previous version, and the search for its bytes would find it.
    const PlacesRun hidden =
        publish(zoneArguments + QStringList{QStringLiteral("photos"), QStringLiteral("hidden")}, tree.path());
    QVERIFY2(hidden.finished && hidden.exitCode == 0, hidden.standardError.constData());
    const QMap<QString, QByteArray> openFiles = siteFiles(tree.filePath(QStringLiteral("open")));
    const QMap<QString, QByteArray> hiddenFiles = siteFiles(tree.filePath(QStringLiteral("hidden")));
    // The traces are there without the zone, so their absence means something.
    const QList<QByteArray> traces{"zyxwv",    "quuxhaven", "secretpic", "47.123457", "19.654321", "2011-11-17",
                                   "47.12345", "19.65432",  "47.1235",   "19.6543",   "47123457",  "19654321"};
    // The first six traces are texts as location.info has them, so they must turn up in the open
    // site. The rest are derived forms that the open site need not contain. Keep this order when
    // adding a trace: literal ones go among the first six, with the number raised to match.
    for (const QByteArray &trace : traces.first(6))
        QVERIFY2(!filesHolding(openFiles, trace).isEmpty(), trace.constData());
    // The derived forms catch coordinates that were reworked on the way: 47.123457 cut to five
    // decimals is 47.12345, rounded to four it is 47.1235, and written without its point it is
    // 47123457.
    for (const QByteArray &trace : traces)
        QVERIFY2(filesHolding(hiddenFiles, trace).isEmpty(),
                 qPrintable(QString::fromUtf8(trace) + QStringLiteral(" in ")
                            + filesHolding(hiddenFiles, trace).join(QLatin1Char(' '))));
    // Nor is the zone around it written anywhere (the others are too short
    // a text to be told from the tiles' numbers).
    QVERIFY(filesHolding(hiddenFiles, zones.size() == 1 ? zones[0].toUtf8() : zones[1].toUtf8()).isEmpty());
    // The neighbour and its thumbnail stay; the hidden place's thumbnail,
    // by its bytes, is in no file of the site.
    QVERIFY(!filesHolding(hiddenFiles, "neighbour hill").isEmpty());
    const QSet<QString> openThumbnails = thumbnailNames(openFiles);
    const QSet<QString> hiddenThumbnails = thumbnailNames(hiddenFiles);
    QCOMPARE(openThumbnails.size(), 2);
    QCOMPARE(hiddenThumbnails.size(), 1);
    // The neighbour's thumbnail must keep its name whether or not the other place is hidden. With
    // the sizes 2 and 1 checked above, this also guarantees that the difference taken next has
    // exactly one element, so reading its first is valid.
    QVERIFY(openThumbnails.contains(hiddenThumbnails));
    const QString secretThumbnail = *(openThumbnails - hiddenThumbnails).cbegin();
    // Looking for the bytes and not the name also finds a copy stored under another name or
    // embedded in a larger file.
    for (auto file = hiddenFiles.cbegin(); file != hiddenFiles.cend(); ++file)
        QVERIFY2(!file.value().contains(openFiles.value(secretThumbnail)), qPrintable(file.key()));

    // The hidden place is the only one in its folder, so its group goes with it and each of the
    // three counts drops by one.
    for (const char *count : {"groups", "places", "allGroups"})
        QCOMPARE(siteCount(hiddenFiles.value(QStringLiteral("site.js")), count),
                 siteCount(openFiles.value(QStringLiteral("site.js")), count) - 1);
    QCOMPARE(siteCount(hiddenFiles.value(QStringLiteral("site.js")), "places"), 3);
    // The message has a singular and a plural: "the 1 zone" for one zone, "the 3 zones" for three.
    // The place count stays 1, as only one of the three zones holds a place.
    QVERIFY2(hidden.standardError.contains(
                 QStringLiteral("left out 1 place inside the %1 kept private")
                     .arg(zones.size() == 1 ? QStringLiteral("1 zone") : QStringLiteral("%1 zones").arg(zones.size()))
                     .toUtf8()),
             hidden.standardError.constData());
}

void TestPublishPrivate::badZonesWriteNothing_data()
{
    // An empty `zoneFile` means no file is written. When `zoneArguments` is empty as well, the run
    // is still pointed at zones.txt, which then does not exist. `reason` need only be a part of
    // the error output.
    QTest::addColumn<QStringList>("zoneArguments");
    QTest::addColumn<QByteArray>("zoneFile");
    QTest::addColumn<QByteArray>("reason");
    QTest::newRow("two numbers") << QStringList{QStringLiteral("--exclude-near"), QStringLiteral("47.1,19.6")}
                                 << QByteArray() << QByteArray("--exclude-near: a zone is LAT,LON,KM");
    QTest::newRow("latitude beyond the pole")
        << QStringList{QStringLiteral("--exclude-near"), QStringLiteral("91,19.6,2")} << QByteArray()
        << QByteArray("the latitude \"91\"");
    QTest::newRow("zero radius") << QStringList{QStringLiteral("--exclude-near"), QStringLiteral("47,19,0")}
                                 << QByteArray() << QByteArray("the radius \"0\"");
    QTest::newRow("not a number") << QStringList{QStringLiteral("--exclude-near"), QStringLiteral("47,east,2")}
                                  << QByteArray() << QByteArray("the longitude \"east\"");
    // Many number parsers accept "inf", and it passes a plain check for being above zero, so it
    // needs a row of its own.
    QTest::newRow("infinite radius") << QStringList{QStringLiteral("--exclude-near"), QStringLiteral("47,19,inf")}
                                     << QByteArray() << QByteArray("the radius \"inf\"");
    // Comment and blank lines count towards the line number: "# home" is 1, "10,10,1" is 2, the
    // blank is 3 and the bad "10,10;1" is 4. The good zone given as an option does not rescue the
    // run.
    QTest::newRow("a bad line after good ones")
        << QStringList{QStringLiteral("--exclude-near"), QStringLiteral("47.12,19.65,3")}
        << QByteArray("# home\n10,10,1\n\n10,10;1\n") << QByteArray("zones.txt:4: a zone is LAT,LON,KM");
    QTest::newRow("a longitude out of range")
        << QStringList{} << QByteArray("1,181,1\n") << QByteArray("zones.txt:1: the longitude \"181\"");
    QTest::newRow("a missing file") << QStringList{} << QByteArray() << QByteArray("cannot read the zone file");
}

void TestPublishPrivate::badZonesWriteNothing()
{
    QFETCH(QStringList, zoneArguments);
    QFETCH(QByteArray, zoneFile);
    QFETCH(QByteArray, reason);
    TestTree tree{"work/"};
    makeTree(tree);
    QStringList arguments = zoneArguments;
    if (!zoneFile.isEmpty())
        QVERIFY(tree.writeFile(QStringLiteral("zones.txt"), zoneFile));
    // The second condition serves the missing-file row, which has neither options nor content.
    if (!zoneFile.isEmpty() || zoneArguments.isEmpty())
        arguments << QStringLiteral("--exclude-file") << tree.filePath(QStringLiteral("zones.txt"));

    // A missing SITE stays missing.
    const PlacesRun refused = publish(arguments + QStringList{QStringLiteral("photos"), QStringLiteral("new")}, tree.path());
    QVERIFY(refused.finished);
    QCOMPARE(refused.exitCode, 2);
    QVERIFY2(refused.standardError.contains(reason), refused.standardError.constData());
    QVERIFY(!QFileInfo::exists(tree.filePath(QStringLiteral("new"))));

    // A published SITE stays byte for byte.
    const PlacesRun first = publish({QStringLiteral("photos"), QStringLiteral("site")}, tree.path());
    QVERIFY2(first.finished && first.exitCode == 0, first.standardError.constData());
    // Taken after a good publish, so that the refused run has a complete site it could have
    // damaged.
    const Snapshot before = snapshot(tree.filePath(QStringLiteral("site")));
    const PlacesRun again = publish(arguments + QStringList{QStringLiteral("photos"), QStringLiteral("site")}, tree.path());
    QCOMPARE(again.exitCode, 2);
    QCOMPARE(differences(snapshot(tree.filePath(QStringLiteral("site"))), before), QStringList());
    // Comparing the number of entries as well catches one added or lost, independently of what
    // differences() reports.
    QCOMPARE(snapshot(tree.filePath(QStringLiteral("site"))).size(), before.size());
}

// The guiless main needs no display, as the work is done by child processes. The .moc include
// below it is needed because the Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(TestPublishPrivate)
#include "tst_publish_private.moc"
