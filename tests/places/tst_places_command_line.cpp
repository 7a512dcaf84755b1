// The command line of geofold-places, through the real binary: what it
// prints on each stream and its exit status, for the lines a user types.

#include "geofold_version.h"
#include "places_process.h"
#include "support/test_tree.h"

#include <QTest>

// Runs geofold-places once for each row of a table of argument lists and checks both output
// streams and the exit status. QTest calls commandLine() for every row that commandLine_data()
// adds, each time with a newly built tree as the working folder, so no row depends on what an
// earlier command did. Standard output is compared by its beginning, standard error as a whole.
// Command lines that are refused expect status 2, a message on standard error and nothing on
// standard output; help, version and runs without findings expect 0.
class TestPlacesCommandLine : public QObject {
    Q_OBJECT
private slots:
    void commandLine_data();
    void commandLine();
};

// The expected texts are wrapped in QByteArray because QTest stores a bare literal as a QString,
// which would not fit the column's type.
void TestPlacesCommandLine::commandLine_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QByteArray>("outputStart"); // standard output begins with it
    QTest::addColumn<QByteArray>("errors");      // standard error, whole
    QTest::addColumn<int>("exitCode");

    // Stands for an empty stream in either column. For standard output that works only because
    // commandLine() tests the empty case separately.
    const QByteArray none;
    // Fits both folders that commandLine() builds, "tree" and "-q", since each has one location
    // file with one place.
    const QByteArray clean = "1 file read, 1 place, 0 errors, 0 warnings\n";
    QTest::newRow("nothing") << QStringList{} << none
                             << QByteArray("geofold-places: no command given (see geofold-places --help)\n") << 2;
    // Help that was asked for goes to standard output with status 0, unlike the hint on standard
    // error when no command is given.
    QTest::newRow("--help") << QStringList{"--help"}
                            << QByteArray("usage: geofold-places COMMAND [OPTIONS] DIRECTORY\n") << none << 0;
    QTest::newRow("-h") << QStringList{"-h"} << QByteArray("usage: geofold-places COMMAND") << none << 0;
    // The newline is part of the expected start, so nothing may follow the version on its line.
    QTest::newRow("--version") << QStringList{"--version"}
                               << QByteArray("geofold-places ") + geofoldVersion + "\n" << none << 0;
    QTest::newRow("unknown command")
        << QStringList{"frob", "tree"} << none
        << QByteArray("geofold-places: unknown command 'frob' (see geofold-places --help)\n") << 2;
    // Options belong to a command: before one even --quiet is unknown, though check accepts it,
    // and the message names no command.
    QTest::newRow("option before the command")
        << QStringList{"--quiet", "check", "tree"} << none
        << QByteArray("geofold-places: unknown option '--quiet' (see geofold-places --help)\n") << 2;
    QTest::newRow("command help") << QStringList{"check", "--help"}
                                  << QByteArray("usage: geofold-places check [--quiet]") << none << 0;
    // Help wins over the directory beside it, so the tree is not checked and no summary appears.
    QTest::newRow("command help beside a directory")
        << QStringList{"check", "tree", "-h"} << QByteArray("usage: geofold-places check ") << none << 0;
    QTest::newRow("unknown long option")
        << QStringList{"check", "--frob", "tree"} << none
        << QByteArray("geofold-places: check: unknown option '--frob'\n") << 2;
    // The argument is quoted with its value, as typed.
    QTest::newRow("unknown option with a value")
        << QStringList{"check", "--frob=2", "tree"} << none
        << QByteArray("geofold-places: check: unknown option '--frob=2'\n") << 2;
    // "-qx" is not taken apart into a known -q and an unknown x; it is refused as a whole.
    QTest::newRow("letters are no bundle of options")
        << QStringList{"check", "-qx", "tree"} << none << QByteArray("geofold-places: check: unknown option '-qx'\n")
        << 2;
    // -q counts as the option here although a folder of that name exists, which leaves no
    // directory.
    QTest::newRow("no directory") << QStringList{"check", "-q"} << none
                                  << QByteArray("geofold-places: check: no DIRECTORY given\n") << 2;
    QTest::newRow("two directories")
        << QStringList{"check", "tree", "tree"} << none
        << QByteArray("geofold-places: check: one DIRECTORY expected, got 'tree' as well\n") << 2;
    QTest::newRow("dash is no directory")
        << QStringList{"check", "-"} << none << QByteArray("geofold-places: check: '-' is not a DIRECTORY\n") << 2;
    // After "--" other arguments are taken as names, but a lone dash is still refused.
    QTest::newRow("dash after the end of options")
        << QStringList{"check", "--", "-"} << none << QByteArray("geofold-places: check: '-' is not a DIRECTORY\n")
        << 2;
    // The message repeats the name as typed and ends with the system's reason, which tells a
    // missing directory from a file in the next row.
    QTest::newRow("missing directory")
        << QStringList{"check", "nowhere"} << none
        << QByteArray("geofold-places: check: cannot open directory 'nowhere': No such file or directory\n") << 2;
    QTest::newRow("a file is no directory")
        << QStringList{"check", "tree/location.info"} << none
        << QByteArray("geofold-places: check: cannot open directory 'tree/location.info': Not a directory\n") << 2;
    QTest::newRow("check a clean tree") << QStringList{"check", "tree"} << none << clean << 0;
    // Without the "--" this would be the option -q and end in "no DIRECTORY given", as in the row
    // above with -q alone.
    QTest::newRow("a directory named like an option, after --")
        << QStringList{"check", "--", "-q"} << none << clean << 0;
    // With nothing to report, --quiet leaves both streams empty.
    QTest::newRow("quiet") << QStringList{"check", "-q", "tree"} << none << none << 0;
    QTest::newRow("quiet, long") << QStringList{"check", "tree", "--quiet"} << none << none << 0;
    QTest::newRow("export help") << QStringList{"export", "-h"}
                                 << QByteArray("usage: geofold-places export --format geojson|kml|gpx") << none << 0;
    QTest::newRow("export without a format")
        << QStringList{"export", "tree"} << none
        << QByteArray("geofold-places: export: no --format given (geojson, kml or gpx)\n") << 2;
    // The value is joined with "=" here and stands as an argument of its own in the -d rows below;
    // both ways are accepted.
    QTest::newRow("export in an unknown format")
        << QStringList{"export", "--format=shp", "tree"} << none
        << QByteArray("geofold-places: export: unknown format 'shp' (geojson, kml or gpx)\n") << 2;
    // --format as the last argument has nothing after it to take; "tree" before it remains the
    // directory.
    QTest::newRow("export with a format option and no value")
        << QStringList{"export", "tree", "--format"} << none
        << QByteArray("geofold-places: export: missing value after '--format'\n") << 2;
    // "no number" means that the value does not even begin with one. "2km" below does, and is told
    // that text follows the number.
    QTest::newRow("export with a distance that is no number")
        << QStringList{"export", "--format", "kml", "-d=two", "tree"} << none
        << QByteArray("geofold-places: export: no number in '-d=two', expected kilometres as in -d=0.5\n") << 2;
    // Only the first line of the collection is checked; the features after it are not compared
    // here.
    QTest::newRow("export reads -d as geofold does, decimal point whatever the locale")
        << QStringList{"export", "--format", "geojson", "-d=1.5", "tree"}
        << QByteArray("{\"type\":\"FeatureCollection\",\"features\":[\n") << none << 0;
    // Strict where geofold reads "0,5" as 0 and "2km" as 2.
    QTest::newRow("import with a decimal comma in -d")
        << QStringList{"import", "-d=0,5", "tree"} << none
        << QByteArray("geofold-places: import: decimal comma in '-d=0,5': write -d=0.5\n") << 2;
    QTest::newRow("export with text after -d's number")
        << QStringList{"export", "--format", "kml", "-d=2km", "tree"} << none
        << QByteArray("geofold-places: export: text after the number in '-d=2km', expected kilometres alone as in "
                      "-d=0.5\n")
        << 2;
    // A blank is text after the number like any other. The quotes in the message make it visible.
    QTest::newRow("export with a blank after -d's number")
        << QStringList{"export", "--format", "kml", "-d=2 ", "tree"} << none
        << QByteArray("geofold-places: export: text after the number in '-d=2 ', expected kilometres alone as in "
                      "-d=0.5\n")
        << 2;
    QTest::newRow("publish help")
        << QStringList{"publish", "--help"} << QByteArray("usage: geofold-places publish [-d=N] [--base-url URL]")
        << none << 0;
    // A single argument is taken as the DIRECTORY, so it is the SITE that is missing.
    QTest::newRow("publish without a site")
        << QStringList{"publish", "tree"} << none << QByteArray("geofold-places: publish: no SITE given\n") << 2;
    // The message names the first argument too many, after "tree" and "site" have been taken.
    QTest::newRow("publish with a third argument")
        << QStringList{"publish", "tree", "site", "more"} << none
        << QByteArray("geofold-places: publish: DIRECTORY and SITE expected, got 'more' as well\n") << 2;
    // An empty value after "=" is refused, not treated as if the option had been left out.
    QTest::newRow("publish with an empty base URL")
        << QStringList{"publish", "--base-url=", "tree", "site"} << none
        << QByteArray("geofold-places: publish: --base-url needs an address\n") << 2;
    // "-1" is a complete number, so the complaint is about its sign. 0 is allowed and has a
    // meaning that the message explains.
    QTest::newRow("publish with a negative -d")
        << QStringList{"publish", "-d=-1", "tree", "site"} << none
        << QByteArray("geofold-places: publish: negative distance in '-d=-1', expected 0 or more kilometres (0 makes "
                      "every place a group of its own)\n")
        << 2;
    // The number ends before the "e": 1 is read and "e3" is the text after it, so this is never
    // taken as 1000.
    QTest::newRow("import with an exponent in -d")
        << QStringList{"import", "-d=1e3", "tree"} << none
        << QByteArray("geofold-places: import: text after the number in '-d=1e3', expected kilometres alone as in "
                      "-d=0.5\n")
        << 2;
    // An empty value begins with no number, so it gets the same message as "two".
    QTest::newRow("import with an empty -d")
        << QStringList{"import", "-d=", "tree"} << none
        << QByteArray("geofold-places: import: no number in '-d=', expected kilometres as in -d=0.5\n") << 2;
    // The unusual spellings that are still accepted: zero, a plus sign, and a point with no digit
    // before or after it. The distance does not show in the result, because the one file,
    // lake.jpg, is not a picture and is skipped. --dry-run explains "nothing written" at the end.
    for (const char *distance : {"0", "+2", ".5", "3."})
        QTest::newRow(qPrintable(QStringLiteral("import takes -d=%1").arg(QString::fromUtf8(distance))))
            << QStringList{"import", "--dry-run", QStringLiteral("-d=") + QString::fromUtf8(distance), "tree"} << none
            << QByteArray("1 picture read, 0 geotagged (0 listed already), 1 skipped (1 not a picture); 0 files to "
                          "create, 0 to extend; nothing written\n")
            << 0;
    // The dash is refused as in check, with the name of this command in the message.
    QTest::newRow("export of a dash") << QStringList{"export", "--format", "gpx", "-"} << none
                                      << QByteArray("geofold-places: export: '-' is not a DIRECTORY\n") << 2;
}

void TestPlacesCommandLine::commandLine()
{
    QFETCH(QStringList, arguments);
    QFETCH(QByteArray, outputStart);
    QFETCH(QByteArray, errors);
    QFETCH(int, exitCode);

    // Built anew for each row. The folder "-q" serves the row that needs a directory named like an
    // option. Each folder has a .jpg beside its place, so check has nothing to warn about.
    const TestTree work{"tree/location.info << Lake;2009.06.03;47.5,19.0\n", "tree/lake.jpg",
                        "-q/location.info << Lake;2009.06.03;47.5,19.0\n", "-q/lake.jpg"};
    QVERIFY(work.isValid());
    // Runs in the tree's root, where the "tree" and "-q" of the rows are found.
    const PlacesRun run = runPlaces(arguments, work.path());
    QVERIFY(run.finished);
    // Prints the actual output on failure, since QVERIFY alone would only say that the condition
    // was false.
    QVERIFY2(run.standardOutput.startsWith(outputStart), run.standardOutput.constData());
    // Every text starts with an empty one, so the check above proves nothing for rows that expect
    // no output. Here those rows are held to really having none.
    if (outputStart.isEmpty())
        QCOMPARE(run.standardOutput, QByteArray());
    QCOMPARE(run.standardError, errors);
    QCOMPARE(run.exitCode, exitCode);
}

// Has a main() of its own, so these rows run as a separate program from the other tests.
QTEST_GUILESS_MAIN(TestPlacesCommandLine)
#include "tst_places_command_line.moc"
