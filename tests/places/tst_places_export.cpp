// geofold-places export through the real binary on a generated tree: the
// groups are geofold's own, and every place, title and coordinate reads back
// exactly through the test's own parsers and through GDAL, in every format;
// hostile titles and folder names survive; places no map can hold are left
// out and counted; the output file is replaced only when complete.

#include "export_readers.h"
#include "places_process.h"
#include "support/ordinary_user.h"
#include "support/script_checker.h"
#include "support/test_tree.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QProcess>
#include <QTest>

namespace {

// A place of the generated tree, with what every export must say of it.
struct TreePlace {
    QString folder; // below "photos"; empty for the root
    QString title;
    double latitude = 0;
    double longitude = 0;
    QString date;    // ISO, empty when the line's date does not read
    QString picture; // as geofold takes it: named, else the folder's first
};

struct GeneratedTree {
    QList<TreePlace> places; // those an export holds
    QStringList leftOut;     // titles of places no export holds
};

struct Album {
    const char *folder;
    double latitude;
    double longitude;
    int places;
    bool pictures;
};

// Cities on every side of the equator and of Greenwich, each with places a
// few hundred metres apart that meld at 2 km, and folders with and without
// pictures.
const Album albums[] = {
    {"", 0.5, -0.5, 1, false},
    {"europe/budapest", 47.4979, 19.0402, 6, true},
    {"europe/Fot\u00f3k \u0151sz", 48.2082, 16.3738, 4, false},
    {"south-america/buenos aires", -34.6037, -58.3816, 5, true},
    {"oceania/sydney", -33.8688, 151.2093, 3, true},
    {"north-america/anchorage", 61.2181, -149.9003, 4, true},
    {"pacific/date line", -16.5, 179.9995, 2, true},
};

QString decimal(double value)
{
    return QString::number(value, 'f', 6);
}

// Writes the tree under "photos" and says what it holds.
GeneratedTree writeGeneratedTree(TestTree &tree)
{
    GeneratedTree generated;
    // The date field as written, and the date it gives.
    const QList<QPair<QString, QString>> dates{{"2009.06.03", "2009-06-03"},
                                               {"2010-07-14", "2010-07-14"},
                                               {"", ""},
                                               {"14.07.2019", ""},
                                               {"2011.01.31", "2011-01-31"}};
    const QStringList titleTails{"", " \"quoted\" & <b>", " \u00e1rv\u00edzt\u0171r\u0151", " it's"};
    int number = 0;
    for (const Album &album : albums) {
        const QString folder = QString::fromUtf8(album.folder);
        const QString prefix = folder.isEmpty() ? QStringLiteral("photos/") : QStringLiteral("photos/") + folder + '/';
        QString lines;
        for (int index = 0; index < album.places; ++index, ++number) {
            TreePlace place;
            place.folder = folder;
            place.title = QStringLiteral("Place %1%2").arg(number).arg(titleTails[number % titleTails.size()]);
            // The values as written, which every export must give back.
            place.latitude = decimal(album.latitude + 0.004 * index).toDouble();
            place.longitude = decimal(album.longitude + 0.0003 * index).toDouble();
            const QString dateField = dates[number % dates.size()].first;
            place.date = dates[number % dates.size()].second;
            // Blanks and signs around the numbers are read as geofold reads them.
            QString latitudeText = decimal(place.latitude);
            if (index == 1)
                latitudeText = (place.latitude > 0 ? QStringLiteral(" +") : QStringLiteral(" ")) + latitudeText + ' ';
            lines += place.title + ';' + dateField + ';' + latitudeText + ',' + decimal(place.longitude);
            if (album.pictures && index % 3 == 2) {
                place.picture = QStringLiteral("b.jpg");
                lines += QStringLiteral(";b.jpg");
            } else {
                place.picture = album.pictures ? QStringLiteral("a.jpg") : QString();
            }
            lines += index == 2 ? QStringLiteral("\r\n") : QStringLiteral("\n");
            generated.places.append(place);
        }
        if (album.pictures) {
            tree.writeFile(prefix + "a.jpg", QByteArray());
            tree.writeFile(prefix + "b.jpg", QByteArray());
        }
        if (album.places == 4) {
            // Typos that would put a place at 0,0 or off the globe.
            lines += QStringLiteral("Typo %1;2009.06.03;N47.5,19.0\nOff %1;2009.06.03;47.5,190\n").arg(number);
            generated.leftOut << QStringLiteral("Typo %1").arg(number) << QStringLiteral("Off %1").arg(number);
        }
        tree.writeFile(prefix + "location.info", lines.toUtf8());
    }
    return generated;
}

// geofold's groups of the same tree with the same -d: the member titles of
// each marker, from its locs.js as the strict script reader takes it apart.
QList<QStringList> geofoldGroups(const TestTree &tree, const QStringList &distance, QString &error)
{
    const QString work = tree.filePath("work");
    QDir().mkpath(work);
    const GeofoldRun run = runGeofold(QStringList{"-q", "../photos"} + distance, work);
    if (!run.finished || run.exitCode != 0)
        error = QStringLiteral("geofold failed: ") + QString::fromLocal8Bit(run.standardError);
    const CheckedScript script = checkMarkerScript(QString::fromUtf8(run.script));
    if (!script.valid)
        error = QStringLiteral("locs.js does not read: ") + script.error;
    QList<QStringList> groups;
    for (const CheckedEntry &entry : script.entries) {
        QStringList titles;
        for (const CheckedMember &member : entry.members)
            titles << member.title;
        groups << titles;
    }
    return groups;
}

// The places an export must hold, in geofold's group and date order.
QList<ReadPlace> expectedPlaces(const GeneratedTree &generated, const QList<QStringList> &groups,
                                const QString &folderPrefix)
{
    QHash<QString, TreePlace> byTitle;
    for (const TreePlace &place : generated.places)
        byTitle.insert(place.title, place);
    QList<ReadPlace> expected;
    for (qsizetype group = 0; group < groups.size(); ++group) {
        for (const QString &title : groups[group]) {
            if (generated.leftOut.contains(title))
                continue;
            const TreePlace place = byTitle.value(title);
            QString folder = folderPrefix.isEmpty() ? place.folder : QDir::cleanPath(folderPrefix + '/' + place.folder);
            expected.append({place.title, place.latitude, place.longitude, place.date, folder, place.picture,
                             int(group)});
        }
    }
    return expected;
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QStringList leftOutLine(int count)
{
    return {QStringLiteral("geofold-places export: left out %1 places whose coordinates are no numbers on the globe "
                           "(geofold-places check shows their lines)")
                .arg(count)};
}

QStringList lines(const QByteArray &bytes)
{
    return QString::fromUtf8(bytes).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

int fieldsOf(const QString &format)
{
    return format == QLatin1String("gpx") ? Dates | Folders : Dates | Folders | Pictures | Groups;
}

// The export read back by the test's own reader, then by GDAL, each time
// compared with the places expected; the GDAL half is skipped without GDAL.
void compareReadBack(const QString &format, const QString &output, const QStringList &gdalDrivers,
                     const QList<ReadPlace> &expected)
{
    const ReadExport own = readOwnFormat(format, readFile(output));
    QVERIFY2(own.valid, qPrintable(own.error));
    QCOMPARE(describePlaces(own.places, fieldsOf(format)), describePlaces(expected, fieldsOf(format)));

    if (const QString missing = whyNoGdal(); !missing.isEmpty())
        QSKIP(qPrintable(missing));
    const ReadExport gdal = readThroughGdal(output, gdalDrivers);
    QVERIFY2(gdal.valid, qPrintable(gdal.error));
    QCOMPARE(describePlaces(gdal.places, fieldsOf(format)), describePlaces(expected, fieldsOf(format)));
}

}

class TestPlacesExport : public QObject {
    Q_OBJECT
private slots:
    void sameGroupsAsGeofold_data();
    void sameGroupsAsGeofold();
    void readBack_data();
    void readBack();
    void hostileNames_data();
    void hostileNames();
    void outputFile();
    void failedWrites();
};

void TestPlacesExport::sameGroupsAsGeofold_data()
{
    QTest::addColumn<QStringList>("distance");
    QTest::addColumn<int>("groupCount"); // 0 when not counted here

    QTest::newRow("default 2 km") << QStringList{} << 0;
    // Every place its own group, the four typos among them.
    QTest::newRow("-d=0 melds nothing") << QStringList{"-d=0"} << 25 + 4;
    QTest::newRow("-d=0.5") << QStringList{"-d=0.5"} << 0;
    QTest::newRow("-d=3000 melds Europe") << QStringList{"-d=3000"} << 0;
}

void TestPlacesExport::sameGroupsAsGeofold()
{
    QFETCH(QStringList, distance);
    QFETCH(int, groupCount);

    TestTree tree;
    const GeneratedTree generated = writeGeneratedTree(tree);
    QVERIFY(tree.isValid());
    QString error;
    const QList<QStringList> groups = geofoldGroups(tree, distance, error);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    if (groupCount > 0)
        QCOMPARE(groups.size(), groupCount);

    const PlacesRun run = runPlaces(QStringList{"export", "--format", "geojson", "photos"} + distance, tree.path());
    QVERIFY(run.finished);
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(lines(run.standardError), leftOutLine(generated.leftOut.size()));
    const ReadExport read = readGeoJson(run.standardOutput);
    QVERIFY2(read.valid, qPrintable(read.error));
    QCOMPARE(describePlaces(read.places, Groups), describePlaces(expectedPlaces(generated, groups, {}), Groups));
}

void TestPlacesExport::readBack_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<bool>("relative");
    QTest::addColumn<QStringList>("gdalDrivers");

    for (const bool relative : {false, true}) {
        const char *links = relative ? ", -r" : "";
        QTest::addRow("geojson%s", links) << "geojson" << relative << QStringList{"GeoJSON"};
        QTest::addRow("kml%s", links) << "kml" << relative << QStringList{"LIBKML", "KML"};
        QTest::addRow("gpx%s", links) << "gpx" << relative << QStringList{"GPX"};
    }
}

void TestPlacesExport::readBack()
{
    QFETCH(QString, format);
    QFETCH(bool, relative);
    QFETCH(QStringList, gdalDrivers);

    TestTree tree;
    const GeneratedTree generated = writeGeneratedTree(tree);
    QVERIFY(tree.isValid());
    QString error;
    const QList<QStringList> groups = geofoldGroups(tree, {}, error);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    const QList<ReadPlace> expected =
        expectedPlaces(generated, groups, relative ? QString() : QDir::cleanPath(tree.filePath("photos")));

    const QString output = tree.filePath("places." + format);
    QStringList arguments{"export", "--format", format, "--output", output, "photos"};
    if (relative)
        arguments << "-r";
    const PlacesRun run = runPlaces(arguments, tree.path());
    QVERIFY(run.finished);
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(run.standardOutput, QByteArray());
    QCOMPARE(lines(run.standardError), leftOutLine(generated.leftOut.size()));

    compareReadBack(format, output, gdalDrivers, expected);
}

void TestPlacesExport::hostileNames_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<QStringList>("gdalDrivers");
    QTest::newRow("geojson") << "geojson" << QStringList{"GeoJSON"};
    QTest::newRow("kml") << "kml" << QStringList{"LIBKML", "KML"};
    QTest::newRow("gpx") << "gpx" << QStringList{"GPX"};
}

// Quotes, markup, the end of a CDATA section, controls and the Unicode line
// separator in titles and folder names (a title cannot hold ";", which ends it). JSON holds every character; XML 1.0
// cannot hold most controls at all, which read back as U+FFFD there.
void TestPlacesExport::hostileNames()
{
    QFETCH(QString, format);
    QFETCH(QStringList, gdalDrivers);

    const QString folder = QStringLiteral("f \"q\" 'a' <b> & ]]> \u2028 \x01\t\x1f end");
    const QStringList titles{QStringLiteral("\"double\" and 'single' quotes"),
                             QStringLiteral("<b>bold</b> & &amp &#60"),
                             QStringLiteral("]]> ends CDATA <![CDATA[x]]>"),
                             QStringLiteral("controls \x01\x02\x7f\x1b[31m tab\tcarriage\rreturn"),
                             QStringLiteral("line\u2028separator\u2029paragraph \uFFFF end")};
    TestTree tree;
    QString lines;
    for (qsizetype index = 0; index < titles.size(); ++index)
        lines += titles[index] + QStringLiteral(";2009.06.03;%1,%2\n").arg(10 * index).arg(-20 * index);
    QVERIFY(tree.writeFile("photos/" + folder + "/location.info", lines.toUtf8()));
    QVERIFY(tree.writeFile("photos/" + folder + "/<&>.jpg", QByteArray()));

    const bool xml = format != QLatin1String("geojson");
    QList<ReadPlace> expected;
    for (qsizetype index = 0; index < titles.size(); ++index) {
        QString title = titles[index];
        QString folderText = folder;
        if (xml) {
            for (QString *text : {&title, &folderText}) {
                for (QChar &c : *text) {
                    if ((c.unicode() < 0x20 && c != u'\t' && c != u'\r' && c != u'\n') || c.unicode() == 0xffff)
                        c = QChar::ReplacementCharacter;
                }
            }
        }
        expected.append({title, 10.0 * index, -20.0 * index, "2009-06-03", folderText, "<&>.jpg", int(index)});
    }

    const QString output = tree.filePath("hostile." + format);
    const PlacesRun run = runPlaces({"export", "-d=0", "--format", format, "-r", "-o", output, "photos"}, tree.path());
    QVERIFY(run.finished);
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(run.standardError, QByteArray());
    compareReadBack(format, output, gdalDrivers, expected);
}

// Written through a temporary file: an earlier file is replaced whole, and
// nothing else is left beside it.
void TestPlacesExport::outputFile()
{
    TestTree tree{"photos/location.info << Lake;2009.06.03;47.5,19.0\n", "out/places.gpx << earlier"};
    QVERIFY(tree.isValid());
    const PlacesRun run = runPlaces({"export", "--format=gpx", "--output=out/places.gpx", "photos"}, tree.path());
    QVERIFY(run.finished);
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(run.standardError, QByteArray());
    const ReadExport read = readGpx(readFile(tree.filePath("out/places.gpx")));
    QVERIFY2(read.valid, qPrintable(read.error));
    QCOMPARE(read.places.size(), 1);
    QCOMPARE(QDir(tree.filePath("out")).entryList(QDir::Files | QDir::Hidden), QStringList{"places.gpx"});

    const PlacesRun dash = runPlaces({"export", "--format", "kml", "-o", "-", "photos"}, tree.path());
    QVERIFY(dash.finished);
    QCOMPARE(dash.exitCode, 0);
    QVERIFY2(readKml(dash.standardOutput).valid, dash.standardOutput.constData());
}

void TestPlacesExport::failedWrites()
{
    TestTree tree{"photos/location.info << Lake;2009.06.03;47.5,19.0\n", "locked/places.json << earlier"};
    QVERIFY(tree.isValid());
    if (QFile::exists("/dev/full")) {
        QProcess process;
        process.setWorkingDirectory(tree.path());
        process.setProcessEnvironment(testEnvironment());
        process.setStandardOutputFile(QStringLiteral("/dev/full"));
        process.start(placesBinary(), {"export", "--format", "geojson", "photos"});
        QVERIFY(process.waitForFinished(60000));
        QCOMPARE(process.exitCode(), 1);
        QCOMPARE(process.readAllStandardError(),
                 QByteArray("geofold-places export: cannot write to standard output: No space left on device\n"));
    }

    // Root writes anywhere; the failure needs an ordinary user.
    if (const QString missing = whyNoOrdinaryUser(); !missing.isEmpty())
        QSKIP(qPrintable(missing));
    QVERIFY(openToOrdinaryUser(tree.path()));
    QVERIFY(QFile::setPermissions(tree.filePath("locked"), QFile::ReadOwner | QFile::ExeOwner | QFile::ReadOther
                                                               | QFile::ExeOther));
    const PlacesRun run = runPlaces({"export", "--format", "geojson", "-o", "locked/places.json", "photos"},
                                    tree.path(), testEnvironment(), ordinaryUserPrefix());
    QFile::setPermissions(tree.filePath("locked"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QVERIFY(run.finished);
    QCOMPARE(run.exitCode, 1);
    QVERIFY2(run.standardError.startsWith("geofold-places export: cannot write locked/places.json: "),
             run.standardError.constData());
    QCOMPARE(readFile(tree.filePath("locked/places.json")), QByteArray("earlier"));
    QCOMPARE(QDir(tree.filePath("locked")).entryList(QDir::Files | QDir::Hidden), QStringList{"places.json"});
}

QTEST_GUILESS_MAIN(TestPlacesExport)
#include "tst_places_export.moc"
