// geofold-places check on trees of broken location files, through the real
// binary: the exact finding lines, the summary and the exit status, in
// UTF-8 and in Latin-1 under a Latin-1 locale, with LF and CRLF line ends.

#include "places_process.h"
#include "support/ordinary_user.h"
#include "support/test_tree.h"

#include <QDir>
#include <QFile>
#include <QTest>

namespace {

using Entries = QList<QByteArray>; // TestTree lines, below the scanned folder "photos"

// Only rows that need Latin-1 output use this name. brokenFiles() skips such a row where the
// locale is not installed.
const QByteArray latin1Locale = "de_DE.ISO-8859-1";
// Begins with "photos" because that is the argument the binary is given, and findings repeat the
// path as typed. brokenFiles() writes the row's content to this same path.
const QByteArray trip = "photos/trip/location.info";

// Works on its own copy, so the caller's bytes stay as they are for the LF row. The input must
// have bare "\n" only: a "\r\n" in it would become "\r\r\n".
QByteArray withCrLf(QByteArray bytes)
{
    return bytes.replace("\n", "\r\n");
}

QByteArray finding(const QByteArray &path, int line, const char *severity, const QByteArray &message)
{
    return path + ':' + QByteArray::number(line) + ": " + severity + ": " + message + '\n';
}

// The rows chain these with + in the order in which the binary must print them, since the output
// is compared as one string.
QByteArray error(int line, const QByteArray &message)
{
    return finding(trip, line, "error", message);
}

QByteArray warning(int line, const QByteArray &message)
{
    return finding(trip, line, "warning", message);
}

// The one line expected on standard error. summary(1, 0, 1, 0) gives "1 file read, 0 places, 1
// error, 0 warnings" and a newline.
QByteArray summary(int files, int places, int errors, int warnings)
{
    // Only a count of exactly 1 takes the singular, so 0 reads "0 places".
    const auto counted = [](int count, const char *one, const char *many) {
        return QByteArray::number(count) + ' ' + (count == 1 ? one : many);
    };
    return counted(files, "file", "files") + " read, " + counted(places, "place", "places") + ", "
           + counted(errors, "error", "errors") + ", " + counted(warnings, "warning", "warnings") + '\n';
}

}

// QTest runs the private slots as tests and feeds a slot from the one of the same name ending in
// _data. addRows() stands outside the slots, or it would be taken for a test itself.
class TestPlacesCheck : public QObject {
    Q_OBJECT
private slots:
    void brokenFiles_data();
    void brokenFiles();
    void pathsAsTyped_data();
    void pathsAsTyped();
    void warningsAsErrors();
    void sameOnOneProcessorAsOnMany();
    void unreadableFileAndFolder();

private:
    // One row as it stands and once more with CRLF line ends, which must
    // find the same.
    static void addRows(const char *name, const QByteArray &locale, const QByteArray &content,
                        const QByteArray &findings, const QByteArray &summaryLine, int exitCode,
                        const Entries &entries = {"trip/a.jpg"});
};

// The CRLF twin expects the very same findings, line numbers and quoted text included, so a "\r"
// that leaked into a field or a message would fail it. The default entry a.jpg gives the folder a
// picture, which keeps the warning about a folder without pictures out of rows that test something
// else.
void TestPlacesCheck::addRows(const char *name, const QByteArray &locale, const QByteArray &content,
                              const QByteArray &findings, const QByteArray &summaryLine, int exitCode,
                              const Entries &entries)
{
    // The values must follow the order of the addColumn() calls in brokenFiles_data(): entries
    // comes third there, although it is the last parameter here.
    QTest::newRow(name) << locale << content << entries << findings << summaryLine << exitCode;
    QTest::newRow((QByteArray(name) + ", CRLF").constData())
        << locale << withCrLf(content) << entries << findings << summaryLine << exitCode;
}

// Each row gives the bytes of one location file and everything the binary must say about it.
// Errors make the exit status 1, while warnings alone leave it at 0.
void TestPlacesCheck::brokenFiles_data()
{
    QTest::addColumn<QByteArray>("locale");
    QTest::addColumn<QByteArray>("content"); // of photos/trip/location.info
    QTest::addColumn<Entries>("entries");
    QTest::addColumn<QByteArray>("findings");
    QTest::addColumn<QByteArray>("summaryLine");
    QTest::addColumn<int>("exitCode");

    const QByteArray utf8 = "C.UTF-8";
    // Everything a line may do without a finding: both date forms, an empty date, blanks around
    // the coordinates, a picture or none. The empty line is skipped, so four lines give three
    // places. 0,0.001 is close to 0,0 but not the same, and passes.
    addRows("good lines", utf8,
            "Lake shore;2009.06.03;47.5,19.0\n\nBoat house;2009-06-05; -33.9 , -151.2 ;a.jpg\nUndated;;0,0.001\n", "",
            summary(1, 3, 0, 0), 0);
    addRows("too few fields", utf8, "Lake shore;2009.06.03\nok;2009.06.03;1,2\njust words\n",
            error(1, "fewer than three fields in \"Lake shore;2009.06.03\", expected "
                     "title;date;latitude,longitude[;picture]: the line is left out")
                + error(3, "fewer than three fields in \"just words\", expected "
                           "title;date;latitude,longitude[;picture]: the line is left out"),
            summary(1, 1, 2, 0), 1);
    // Coordinates that can't be read do not drop the place, hence three places beside three
    // errors. "nan" gets a message of its own because it does not fall back to 0.
    addRows("coordinates that are no numbers", utf8,
            "a;2009.06.03;N47.5,19.0\nb;2009.06.03;47.5,E19\nc;2009.06.03;nan,2\n",
            error(1, "latitude \"N47.5\" is not a decimal number: it reads as 0")
                + error(2, "longitude \"E19\" is not a decimal number: it reads as 0")
                + error(3, "latitude \"nan\" is not a decimal number: no map can place it"),
            summary(1, 3, 3, 0), 1);
    // Common ending of the four messages in the next row, whose beginnings differ by how the
    // position came to be 0,0.
    const QByteArray atZeroZero = "the place at 0,0 on the map; the map page leaves it out as a position that could "
                                  "not be read";
    addRows("coordinates that read as 0,0", utf8,
            "a;2009.06.03;47\xc2\xb0" "30'N,19\xc2\xb0" "02'E\nb;2009.06.03;N47, 0\nc;2009.06.03;0.0,E19\n"
            "d;2009.06.03; 0,-0 \ne;2009.06.03;0,0.000001\n",
            error(1, "coordinates \"47\xc2\xb0" "30'N,19\xc2\xb0" "02'E\" are not decimal numbers: they read as 0,0, "
                     "which puts " + atZeroZero)
                + error(2, "latitude \"N47\" is not a decimal number: it reads as 0, and with longitude 0 that puts "
                               + atZeroZero)
                + error(3, "longitude \"E19\" is not a decimal number: it reads as 0, and with latitude 0 that puts "
                               + atZeroZero)
                + error(4, "coordinates \"0,-0\" put " + atZeroZero),
            summary(1, 5, 4, 0), 1);
    // The limits themselves are allowed: -90,180 passes while -180.01 does not. For 90.5,100 no
    // swap is suggested, since 100 would not fit as a latitude either.
    addRows("coordinates outside the globe", utf8,
            "a;2009.06.03;90.5,100\nb;2009.06.03;-47,-180.01\nc;2009.06.03;-90,180\n",
            error(1, "latitude \"90.5\" is outside -90..90") + error(2, "longitude \"-180.01\" is outside -180..180"),
            summary(1, 3, 2, 0), 1);
    // A swap is suggested because -33.9 fits within -90..90 and 151.2 within -180..180. It
    // replaces the plain "outside" message, so there is one error, not two.
    addRows("swapped coordinates", utf8, "Sydney;2009.06.03;151.2,-33.9\n",
            error(1, "latitude \"151.2\" is outside -90..90 and longitude \"-33.9\" would fit as one: the "
                     "coordinates look swapped; write -33.9,151.2"),
            summary(1, 1, 1, 0), 1);
    // One finding for the missing comma, with no second one about "47.5 19.0" being no number.
    addRows("a third field without a comma", utf8, "a;2009.06.03;47.5 19.0\n",
            error(1, "no \",\" in \"47.5 19.0\", expected latitude,longitude: the longitude is empty and reads as 0"),
            summary(1, 1, 1, 0), 1);
    // A bad date costs the place its date, not its position: all seven places count and the exit
    // status stays 0. "2019.02.30" has the right form but names no day, so it gets a different
    // message. The blank after "2019.07.14 " is enough to lose the date, although blanks around
    // coordinates are accepted.
    addRows("dates in neither form", utf8,
            "a;2019/07/14;1,2\nb;14.07.2019;1,2\nc;07/14/2019;1,2\nd;2019.7.4;1,2\ne;2019.02.30;1,2\n"
            "f;2019.07.14 ;1,2\ng;soon;1,2\n",
            warning(1, "date \"2019/07/14\" reads as yyyy/MM/dd, expected yyyy.MM.dd or yyyy-MM-dd: the place has "
                       "no date")
                + warning(2, "date \"14.07.2019\" reads as dd.MM.yyyy, expected yyyy.MM.dd or yyyy-MM-dd: the place "
                             "has no date")
                + warning(3, "date \"07/14/2019\" reads as MM/dd/yyyy, expected yyyy.MM.dd or yyyy-MM-dd: the place "
                             "has no date")
                + warning(4, "date \"2019.7.4\" reads as yyyy.M.d, expected yyyy.MM.dd or yyyy-MM-dd: the place has "
                             "no date")
                + warning(5, "date \"2019.02.30\" is no day of the calendar: the place has no date")
                + warning(6, "date \"2019.07.14 \" has blanks around it, expected yyyy.MM.dd or yyyy-MM-dd: the place "
                             "has no date")
                + warning(7, "date \"soon\" is not a date, expected yyyy.MM.dd or yyyy-MM-dd: the place has no date"),
            summary(1, 7, 0, 7), 0);
    addRows("decimal commas", utf8, "Hallstatt;2019.07.14;47,5622;13,6493\nGrado;2019.07.15;45,68,13,38\n",
            error(1, "\"47,5622;13,6493\" reads as latitude 47, longitude 5622 and picture \"13,6493\": decimal "
                     "commas? write 47.5622,13.6493")
                + error(2, "\"45,68,13,38\" has 3 \",\", expected one between latitude and longitude: decimal "
                           "commas? write 45.68,13.38"),
            summary(1, 2, 2, 0), 1);
    // An error in place of the warning about a picture that is not in the folder, although no file
    // "12" exists.
    addRows("a picture that reads as a number", utf8, "a;2019.07.14;47.5,19.0;12\n",
            error(1, "picture \"12\" reads as a number, expected the name of a picture file"), summary(1, 1, 1, 0), 1);
    addRows("a named picture that is not there", utf8, "a;2019.07.14;47.5,19.0;a.jpg\nb;2019.07.14;47.5,19.0;b.jpg\n",
            warning(2, "picture \"b.jpg\" is not in the folder: the place shows a broken thumbnail"),
            summary(1, 2, 0, 1), 0);
    addRows("a folder without any picture", utf8, "\na;2019.07.14;47.5,19.0\nb;2019.07.15;47.5,19.0\n",
            warning(2, "no place of this folder has a picture, and the folder holds no .jpg, .jpeg or .png: its "
                       "labels show no thumbnail"),
            summary(1, 2, 0, 1), 0, {"trip/notes.txt"});
    // A .gif is not among the endings looked for, but a place that names it has its picture, so
    // the folder warning must stay away.
    addRows("a folder whose one picture is named", utf8, "a;2019.07.14;47.5,19.0;map.gif\n", "", summary(1, 1, 0, 0),
            0, {"trip/map.gif"});
    addRows("the same place twice", utf8,
            "Lake;2009.06.03;47.5,19.0\nHut;2009.06.03;47.5,19.0\nLake;2009.06.03; 47.5,19.0 ;a.jpg\n",
            warning(3, "the same place as line 1 (\"Lake\" at 47.5,19.0): the label lists it twice"),
            summary(1, 3, 0, 1), 0);
    // The place is still read and counted; the mark alone costs a warning.
    addRows("a byte-order mark", utf8, "\xef\xbb\xbf" "Lake;2009.06.03;47.5,19.0\n",
            warning(1, "byte-order mark at the start of the file, expected none: outside UTF-8 locales it reads as "
                       "the start of the first title"),
            summary(1, 1, 0, 1), 0);
    // \xe9 before ";" is no valid UTF-8. The warning quotes the line as it was read, with U+FFFD
    // written as the bytes EF BF BD.
    addRows("Latin-1 bytes under a UTF-8 locale", utf8, "Caf\xe9;2009.06.03;47.5,19.0\n",
            warning(1, "bytes that are not valid in the locale's encoding (UTF-8) read as U+FFFD: "
                       "\"Caf\xef\xbf\xbd;2009.06.03;47.5,19.0\""),
            summary(1, 1, 0, 1), 0);
    addRows("control characters and line separators are shown escaped", utf8,
            "T\x01it\xe2\x80\xa8le;2009.06.03\n",
            error(1, "fewer than three fields in \"T\\x01it\\u2028le;2009.06.03\", expected "
                     "title;date;latitude,longitude[;picture]: the line is left out"),
            summary(1, 0, 1, 0), 1);
    addRows("everything at once", utf8,
            "\xef\xbb\xbfHallstatt;14.07.2019;47,5622;13,6493\nx\nSydney;2019.07.14;151.2,-33.9;gone.png\n"
            "Lake;2009.06.03;47.5,19.0\nLake;2009.06.03;47.5,19.0\n",
            warning(1, "byte-order mark at the start of the file, expected none: outside UTF-8 locales it reads as "
                       "the start of the first title")
                + warning(1, "date \"14.07.2019\" reads as dd.MM.yyyy, expected yyyy.MM.dd or yyyy-MM-dd: the place "
                             "has no date")
                + error(1, "\"47,5622;13,6493\" reads as latitude 47, longitude 5622 and picture \"13,6493\": decimal "
                           "commas? write 47.5622,13.6493")
                + error(2, "fewer than three fields in \"x\", expected title;date;latitude,longitude[;picture]: the "
                           "line is left out")
                + error(3, "latitude \"151.2\" is outside -90..90 and longitude \"-33.9\" would fit as one: the "
                           "coordinates look swapped; write -33.9,151.2")
                + warning(3, "picture \"gone.png\" is not in the folder: the place shows a broken thumbnail")
                + warning(5, "the same place as line 4 (\"Lake\" at 47.5,19.0): the label lists it twice"),
            summary(1, 4, 3, 4), 1);

    // Under a Latin-1 locale the files are Latin-1, and so are the findings.
    addRows("Latin-1 titles under a Latin-1 locale", latin1Locale,
            "Caf\xe9 Sz\xe9p;2009.06.03\nCaf\xe9;2009.06.03;47.5,19.0\nCaf\xe9;2009.06.03;47.5,19.0\n",
            error(1, "fewer than three fields in \"Caf\xe9 Sz\xe9p;2009.06.03\", expected "
                     "title;date;latitude,longitude[;picture]: the line is left out")
                + warning(3, "the same place as line 2 (\"Caf\xe9\" at 47.5,19.0): the label lists it twice"),
            summary(1, 2, 1, 1), 1);
    // The name must come back as the single byte E9 for each accented letter, the same bytes as in
    // the file, and not as UTF-8.
    addRows("a Latin-1 picture name under a Latin-1 locale", latin1Locale, "a;2009.06.03;47.5,19.0;\xe9t\xe9.jpg\n",
            warning(1, "picture \"\xe9t\xe9.jpg\" is not in the folder: the place shows a broken thumbnail"),
            summary(1, 1, 0, 1), 0);
    // EF BB BF are three valid characters in Latin-1, so no decoding problem points to the mark;
    // it has to be recognised by its bytes.
    addRows("every byte is Latin-1, a byte-order mark is still one", latin1Locale,
            "\xef\xbb\xbfLake;2009.06.03;47.5,19.0\nb;2019/07/14;1,2\n",
            warning(1, "byte-order mark at the start of the file, expected none: outside UTF-8 locales it reads as "
                       "the start of the first title")
                + warning(2, "date \"2019/07/14\" reads as yyyy/MM/dd, expected yyyy.MM.dd or yyyy-MM-dd: the place "
                             "has no date"),
            summary(1, 2, 0, 2), 0);
}

void TestPlacesCheck::brokenFiles()
{
    QFETCH(QByteArray, locale);
    QFETCH(QByteArray, content);
    QFETCH(Entries, entries);
    QFETCH(QByteArray, findings);
    QFETCH(QByteArray, summaryLine);
    QFETCH(int, exitCode);

    // Skips this row only; the others still run.
    if (!localeAvailable(QString::fromLatin1(locale)))
        QSKIP(qPrintable("the locale " + locale + " is not installed (tools/run-tests installs it)"));
    // A new tree for each row, so no file of one row can be seen by the next.
    TestTree tree;
    QVERIFY(tree.writeFile("photos/trip/location.info", content));
    for (const QByteArray &entry : entries)
        tree.add(("photos/" + entry).constData());
    // Asked once after the last entry, so that a tree that could not be built fails here and not
    // as a puzzling difference in the findings.
    QVERIFY(tree.isValid());

    // The tree's root is the working folder, which lets the relative "photos" be found and makes
    // the expected paths the same wherever the tree lies.
    const PlacesRun run = runPlaces({"check", "photos"}, tree.path(), testEnvironment(QString::fromLatin1(locale)));
    QVERIFY(run.finished);
    // The findings are compared first because a failed comparison ends the test, and they tell
    // more than a wrong count or status.
    QCOMPARE(run.standardOutput, findings);
    QCOMPARE(run.standardError, summaryLine);
    QCOMPARE(run.exitCode, exitCode);
}

// Each row types the same folders in another way. Findings must begin with the path as typed,
// completed by the names found below it.
void TestPlacesCheck::pathsAsTyped_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("workingFolder"); // below the tree
    QTest::addColumn<QByteArray>("findings");

    const QByteArray message = ": error: fewer than three fields in \"x\", expected "
                               "title;date;latitude,longitude[;picture]: the line is left out\n";
    const QByteArray inRoot = ":1" + message;
    const QByteArray below = ":2" + message;
    QTest::newRow("a relative folder")
        << "photos" << "" << "photos/location.info" + inRoot + "photos/lake/Location.INFO" + below;
    // The slash typed by the user is used as the separator and not doubled.
    QTest::newRow("with a trailing slash")
        << "photos/" << "" << "photos/location.info" + inRoot + "photos/lake/Location.INFO" + below;
    QTest::newRow("dot slash") << "./" << "photos" << "./location.info" + inRoot + "./lake/Location.INFO" + below;
    // A lone dot gives the same paths as "./" above.
    QTest::newRow("dot") << "." << "photos" << "./location.info" + inRoot + "./lake/Location.INFO" + below;
    // The path is kept with its ".." and "." instead of being tidied up. Only lake is scanned, so
    // the file in photos gives no finding.
    QTest::newRow("up and down again")
        << "../photos/./lake" << "photos" << "../photos/./lake/Location.INFO" + below;
    // A link given as the argument is followed, but the findings keep its name, "album", and not
    // that of its target.
    QTest::newRow("a link to the folder")
        << "album" << "" << "album/location.info" + inRoot + "album/lake/Location.INFO" + below;
}

void TestPlacesCheck::pathsAsTyped()
{
    QFETCH(QString, typed);
    QFETCH(QString, workingFolder);
    QFETCH(QByteArray, findings);

    // "Location.INFO" must be found despite its capitals. a.jpg keeps the picture warning away
    // from lake; photos needs none, as its only line is left out and gives no place.
    const TestTree tree{"photos/location.info << x\n", "photos/lake/Location.INFO << a;2009.06.03;1,2\nx\n",
                        "photos/lake/a.jpg", "album -> photos"};
    QVERIFY(tree.isValid());
    // --quiet silences the summary on standard error only: the findings still appear and errors
    // still give status 1.
    const PlacesRun run = runPlaces({"check", "--quiet", typed}, tree.filePath(workingFolder));
    QVERIFY(run.finished);
    QCOMPARE(run.standardOutput, findings);
    QCOMPARE(run.standardError, QByteArray());
    QCOMPARE(run.exitCode, 1);
}

// The option changes the exit status and nothing else: the summary still counts 0 errors and 1
// warning. It is typed once after the folder and once before it.
void TestPlacesCheck::warningsAsErrors()
{
    const TestTree tree{"photos/location.info << a;2019/07/14;1,2\n", "photos/a.jpg", "clean/location.info << a;;1,2\n",
                        "clean/a.jpg"};
    QVERIFY(tree.isValid());
    const PlacesRun warned = runPlaces({"check", "photos", "--warnings-as-errors"}, tree.path());
    QVERIFY(warned.finished);
    QCOMPARE(warned.standardError, summary(1, 1, 0, 1));
    QCOMPARE(warned.exitCode, 1);
    // Without any warning the option has no effect. The empty date in "a;;1,2" is allowed, so this
    // tree gives none.
    const PlacesRun clean = runPlaces({"check", "--warnings-as-errors", "clean"}, tree.path());
    QVERIFY(clean.finished);
    QCOMPARE(clean.standardOutput, QByteArray());
    QCOMPARE(clean.exitCode, 0);
}

// The files are read on several threads and their findings printed in walk
// order: a tree of more files than are ever under way at once must give the
// same lines as on one processor, where everything is read in turn.
void TestPlacesCheck::sameOnOneProcessorAsOnMany()
{
    TestTree tree;
    QByteArray expected;
    const int folders = 1200;
    int broken = 0;
    for (int folder = 0; folder < folders; ++folder) {
        // Starting at 1000 gives every name four digits, 1000 to 2199, so that the order by name
        // is the order of this loop. With plain numbers "10" would sort before "9".
        const QByteArray name = "photos/" + QByteArray::number(1000 + folder);
        // Spreads the broken files through the whole walk: folders 3, 10, 17 and so on up to 1193,
        // 171 in all.
        const bool isBroken = folder % 7 == 3;
        // A broken file has a good line as well, so every file gives exactly one place and the
        // summary can expect as many places as folders.
        tree.writeFile(name + "/location.info", isBroken ? "x\nLake;2009.06.03;47.5,19.0\n" : "Lake;2009.06.03;1,2\n");
        // Without a picture each folder would add a warning of its own.
        tree.writeFile(name + "/a.jpg", QByteArray());
        if (isBroken) {
            expected += name + "/location.info:1: error: fewer than three fields in \"x\", expected "
                               "title;date;latitude,longitude[;picture]: the line is left out\n";
            ++broken;
        }
    }
    QVERIFY(tree.isValid());
    // The empty prefix starts the binary directly; taskset then ties it to processor 0. Both runs
    // are held against the same expected text, not just against each other.
    for (const QStringList &prefix : {QStringList{}, QStringList{"taskset", "-c", "0"}}) {
        const PlacesRun run = runPlaces({"check", "photos"}, tree.path(), testEnvironment(), prefix);
        QVERIFY(run.finished);
        QCOMPARE(run.standardOutput, expected);
        QCOMPARE(run.standardError, summary(folders, folders, broken, 0));
        QCOMPARE(run.exitCode, 1);
    }
}

// Walked on past, as geofold walks on, and named, without a line number.
void TestPlacesCheck::unreadableFileAndFolder()
{
    // The link "loop" points back to photos. If the walk followed it, the finding for photos/a
    // would turn up again below photos/loop.
    TestTree tree{"photos/a/location.info << x\n", "photos/b/location.info << a;2009.06.03;1,2\n", "photos/b/b.jpg",
                  "photos/c/location.info << y\n", "photos/c/d/location.info << z\n", "photos/loop -> ."};
    QVERIFY(tree.isValid());
    // Root reads everything; the unreadable entries need an ordinary user.
    if (const QString missing = whyNoOrdinaryUser(); !missing.isEmpty())
        QSKIP(qPrintable(missing));
    // The tree as a whole is opened to the other user first; only then are two entries closed
    // again.
    QVERIFY(openToOrdinaryUser(tree.path()));
    QVERIFY(QFile::setPermissions(tree.filePath("photos/b/location.info"), QFile::WriteOwner));
    // Without read and search permission neither the file in photos/c nor photos/c/d can be
    // reached, so one warning has to stand for both.
    QVERIFY(QFile::setPermissions(tree.filePath("photos/c"), QFile::WriteOwner));
    const PlacesRun run = runPlaces({"check", "photos"}, tree.path(), testEnvironment(), ordinaryUserPrefix());
    // Restored before the first check after the run: a failing QVERIFY returns at once and would
    // leave a folder that an ordinary user cannot empty.
    QFile::setPermissions(tree.filePath("photos/c"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QVERIFY(run.finished);
    const QByteArray tooFew = ": error: fewer than three fields in \"x\", expected "
                              "title;date;latitude,longitude[;picture]: the line is left out\n";
    QCOMPARE(run.standardOutput,
             "photos/a/location.info:1" + tooFew
                 + "photos/b/location.info: warning: cannot read the location file: Permission denied; its places "
                   "are left out\n"
                   "photos/c: warning: cannot read the folder: Permission denied; the places below it are left out\n");
    // Only photos/a counts as read, and its one line is left out: 1 file, 0 places. The two
    // warnings are the unreadable file and folder.
    QCOMPARE(run.standardError, summary(1, 0, 1, 2));
    // The status comes from the error in photos/a; the warnings alone would give 0.
    QCOMPARE(run.exitCode, 1);
}

// Provides main() with an application object that needs no display.
QTEST_GUILESS_MAIN(TestPlacesCheck)
#include "tst_places_check.moc"
