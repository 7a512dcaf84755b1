// File contents to places: what readLocationFile gives, and what it finds
// wrong on the way when asked to check the lines.

#include "records/location_date.h"
#include "records/location_file_reader.h"
#include "support/test_tree.h"

#include <QTest>

#include <fcntl.h>
#include <unistd.h>

#include <clocale>
#include <random>

namespace {

// title, date (ISO, empty for a null date), latitude, longitude, image
using Records = QList<QStringList>;

// Differs from the temporary folder the files really lie in: places must carry the link handed to
// the reader, not one made from the file's path.
const QString lakeLink = QStringLiteral("/photos/lake");

// A literal with its zero bytes, which QByteArray(const char *) would end at.
template <size_t size>
QByteArray bytes(const char (&text)[size])
{
    // The array size counts the literal's closing zero, which is left off: "a\0b" has size 4 and
    // gives 3 bytes, the inner zero among them.
    return QByteArray(text, size - 1);
}

// Of a reading's places or of a run's.
template <typename Places>
Records recordsOf(const Places &places)
{
    // A null date becomes empty text, so a date that could not be read shows as "" in the expected
    // tables.
    Records records;
    for (const StoredPlace &place : places) {
        const LocationRecord record = place.record();
        records.append({record.title, record.date.isNull() ? QString() : record.date.toString(Qt::ISODate),
                        record.latitude, record.longitude, record.image});
    }
    return records;
}

// A null link reads back as an empty string, and QString compares null and empty as equal, so the
// tables can write "" for both.
template <typename Places>
QStringList linksOf(const Places &places)
{
    QStringList all;
    for (const StoredPlace &place : places)
        all.append(QString::fromUtf8(place.link()));
    return all;
}

// Takes the reading by value so that its places can be moved into the list as one block. The
// findings are dropped with the reading.
void append(PlaceList &places, LocationFileReading reading)
{
    places.appendBlock(std::move(reading.places));
}

// "LINE problem [text]" a finding, so that a failure shows the whole list.
QStringList describeFindings(const std::vector<LineFinding> &findings)
{
    // Indexed by the number of the problem's enum value, so the names must stand in the order of
    // that enum. A value added there needs its name here at the same place, or the lookup takes
    // the wrong name or runs past the end.
    static const char *const names[] = {"too-few-fields",   "date",          "latitude",         "longitude",
                                        "no-longitude",     "picture-missing", "latitude-range", "longitude-range",
                                        "swapped",          "extra-commas",  "picture-number",   "byte-order-mark",
                                        "encoding"};
    QStringList described;
    // The name and the text go in with a single arg call, which replaces both markers in one pass.
    // With a call for each, a "%3" inside an inserted string could be taken for a marker.
    for (const LineFinding &finding : findings)
        described.append(QStringLiteral("%1 %2 [%3]")
                             .arg(finding.lineNumber)
                             .arg(QLatin1String(names[int(finding.problem)]), finding.text));
    return described;
}

}

// Qt Test runs initTestCase first, so the locale is set before the first line is decoded. A slot
// ending in _data supplies the rows for the slot of the same name and is not a test by itself.
class TestLocationFileReader : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void fileContents_data();
    void fileContents();
    void placesFollowEarlierGroups();
    void lineFindings_data();
    void lineFindings();
    void fileThatDoesNotOpenAddsNothing();
    void longLineAndManyLines();
    void plainDatesReadAsQDateReadsThem();
    void oddDatesReadAsQDateReadsThem();
    void bytesReadAsTheDecodedLinesRead();
};

void TestLocationFileReader::initTestCase()
{
    // The expected titles are UTF-8, whoever runs the suite.
    if (std::setlocale(LC_ALL, "C.UTF-8") == nullptr)
        std::setlocale(LC_ALL, "C");
}

// A line is split at semicolons into title, date, coordinates and picture, and the coordinates at
// commas. The line end stays with the last field: "...;47.5,19.0\n" gives the longitude "19.0\n",
// while a fourth field takes the line end away from it.
void TestLocationFileReader::fileContents_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("defaultImage");
    QTest::addColumn<Records>("expected");

    const QString img = QStringLiteral("img1.jpg");
    QTest::newRow("three fields keep the line feed in the longitude")
        << QByteArray("Lake shore;2009.06.03;47.5,19.0\n") << img
        << Records{{"Lake shore", "2009-06-03", "47.5", "19.0\n", img}};
    QTest::newRow("CR LF stays in the longitude")
        << QByteArray("Lake shore;2009.06.03;47.5,19.0\r\n") << img
        << Records{{"Lake shore", "2009-06-03", "47.5", "19.0\r\n", img}};
    // Only the picture is trimmed: " boat.jpg \r\n" becomes "boat.jpg".
    QTest::newRow("fourth field takes the line end and is trimmed")
        << QByteArray("Boat house;2009-06-05;47.501,19.002; boat.jpg \r\n") << img
        << Records{{"Boat house", "2009-06-05", "47.501", "19.002", "boat.jpg"}};
    QTest::newRow("last line without line feed")
        << QByteArray("A;2009.06.03;1,2\nB;2009.06.04;3,4") << img
        << Records{{"A", "2009-06-03", "1", "2\n", img}, {"B", "2009-06-04", "3", "4", img}};
    // The zero byte drops the rest of its line, line feed included, so the longitude is "2" and
    // not "2\n", and neither "junk" nor "x" counts as a field. Reading goes on after the line
    // feed.
    QTest::newRow("zero byte ends the line's text")
        << bytes("A;2009.06.03;1,2\0;junk;x\nB;2009.06.04;3,4;b.png\n") << img
        << Records{{"A", "2009-06-03", "1", "2", img}, {"B", "2009-06-04", "3", "4", "b.png"}};
    // Up to its zero byte the first line is "A;2009", two fields and so no place. The second has
    // three, and its unreadable date "x" only leaves the date null.
    QTest::newRow("zero byte leaves too few fields")
        << bytes("A;2009\0.06.03;1,2\nB;x;3,4\n") << img
        << Records{{"B", "", "3", "4\n", img}};
    // A place needs three fields. The line ";" has two, both empty, and is passed over like the
    // blank lines.
    QTest::newRow("empty lines and short lines are no places")
        << QByteArray("\n\r\nonly a title\nA;2009.06.03\n;\nB;2009.06.04;3,4\n\n") << img
        << Records{{"B", "2009-06-04", "3", "4\n", img}};
    QTest::newRow("empty file") << QByteArray() << img << Records{};
    // Fields are counted, not judged by their content: two semicolons make three fields, and with
    // them a place whose longitude is just the line feed.
    QTest::newRow("empty fields count")
        << QByteArray(";;,\n") << img << Records{{"", "", "", "\n", img}};
    // Without a comma the whole third field is the latitude. For A that includes the line feed;
    // for B the field is empty, and so are both coordinates.
    QTest::newRow("third field without comma gives an empty longitude")
        << QByteArray("A;2009.06.03;47.5\nB;2009.06.03;;x.jpg\n") << img
        << Records{{"A", "2009-06-03", "47.5\n", "", img}, {"B", "2009-06-03", "", "", "x.jpg"}};
    QTest::newRow("parts after the second comma are ignored")
        << QByteArray("A;2009.06.03;47.5,19.0,100,x;a.jpg\n") << img
        << Records{{"A", "2009-06-03", "47.5", "19.0", "a.jpg"}};
    // The same blank has different effects: it is kept in title and coordinates, makes the date
    // null, and vanishes from the picture, whose field trims to nothing and so gives the default
    // image.
    QTest::newRow("blanks stay in title, date and coordinates")
        << QByteArray(" A ; 2009.06.03; 47.5 , 19.0 ;\n") << img
        << Records{{" A ", "", " 47.5 ", " 19.0 ", img}};
    // Both parts after the year need two digits (c), the day must exist (2009 is no leap year,
    // 2008 is), the year comes first (f), and a trailing blank spoils the date (h). Each line is
    // still a place.
    QTest::newRow("dates in both forms and broken ones")
        << QByteArray("a;2009.06.03;1,2\nb;2009-06-03;1,2\nc;2009.6.3;1,2\nd;2009.02.29;1,2\n"
                      "e;2008.02.29;1,2\nf;03.06.2009;1,2\ng;2009/06/03;1,2\nh;2009.06.03 ;1,2\ni;;1,2\n")
        << QString()
        << Records{{"a", "2009-06-03", "1", "2\n", ""}, {"b", "2009-06-03", "1", "2\n", ""},
                   {"c", "", "1", "2\n", ""},           {"d", "", "1", "2\n", ""},
                   {"e", "2008-02-29", "1", "2\n", ""}, {"f", "", "1", "2\n", ""},
                   {"g", "", "1", "2\n", ""},           {"h", "", "1", "2\n", ""},
                   {"i", "", "1", "2\n", ""}};
    // In c the fourth field is empty and the fifth holds a name. The default is used all the same;
    // d.png does not move up.
    QTest::newRow("blank fourth field keeps the default image")
        << QByteArray("a;2009.06.03;1,2;\nb;2009.06.03;1,2; \t \nc;2009.06.03;1,2;;d.png\n") << img
        << Records{{"a", "2009-06-03", "1", "2", img}, {"b", "2009-06-03", "1", "2", img},
                   {"c", "2009-06-03", "1", "2", img}};
    QTest::newRow("no default and no fourth field gives no image")
        << QByteArray("a;2009.06.03;1,2\n") << QString() << Records{{"a", "2009-06-03", "1", "2\n", ""}};
    QTest::newRow("fifth and later fields never matter")
        << QByteArray("a;2009.06.03;1,2;p.jpg;q.jpg;;\n") << img << Records{{"a", "2009-06-03", "1", "2", "p.jpg"}};
    // The title holds U+2028, a line separator in Unicode. Lines end at the line feed byte alone,
    // so it stays inside the title.
    QTest::newRow("UTF-8 title")
        << QByteArray("Fot\xc3\xb3k \xe2\x80\xa8 tav;2009.06.03;1,2\n") << img
        << Records{{QString::fromUtf8("Fot\xc3\xb3k \xe2\x80\xa8 tav"), "2009-06-03", "1", "2\n", img}};
}

void TestLocationFileReader::fileContents()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, defaultImage);
    QFETCH(Records, expected);

    TestTree folder;
    QVERIFY(folder.writeFile("location.info", content));

    const LocationFileReading reading = readLocationFile(folder.filePath("location.info"), lakeLink, defaultImage);
    QVERIFY(reading.opened);
    QCOMPARE(recordsOf(reading.places), expected);
    // Every place of a reading carries the link given in the call.
    QCOMPARE(linksOf(reading.places), QStringList(expected.size(), lakeLink));
    // Findings are gathered only when asked for with LineChecks::On.
    QVERIFY(reading.findings.empty());
    // Checking the lines changes nothing of what they give.
    const LocationFileReading checked =
        readLocationFile(folder.filePath("location.info"), lakeLink, defaultImage, LineChecks::On);
    QCOMPARE(recordsOf(checked.places), expected);
    // The same bytes read in memory give the same places.
    const LocationFileReading inMemory = readLocationBytes(content, lakeLink, defaultImage);
    QVERIFY(inMemory.opened);
    QCOMPARE(recordsOf(inMemory.places), expected);
    QCOMPARE(linksOf(inMemory.places), QStringList(expected.size(), lakeLink));
}

void TestLocationFileReader::placesFollowEarlierGroups()
{
    const TestTree folder{"location.info << second;2009.06.03;1,2\nthird;2009.06.03;3,4\n"};
    QVERIFY(folder.isValid());
    const QString fileName = folder.filePath("location.info");

    PlaceList places;
    // The order here is link, title, latitude, longitude, date, image, unlike the records, where
    // the date comes second.
    places.push_back({"/earlier", "first", "0", "0", QDate(), ""});
    // The same file is added twice with another link and default image, so the two blocks differ
    // only in what the call gave them. Each must keep its own after joining the list.
    append(places, readLocationFile(fileName, QStringLiteral("a/b"), QString()));
    append(places, readLocationFile(fileName, QString(), QStringLiteral("x.png")));
    QCOMPARE(recordsOf(places), (Records{{"first", "", "0", "0", ""},
                                         {"second", "2009-06-03", "1", "2\n", ""},
                                         {"third", "2009-06-03", "3", "4\n", ""},
                                         {"second", "2009-06-03", "1", "2\n", "x.png"},
                                         {"third", "2009-06-03", "3", "4\n", "x.png"}}));
    QCOMPARE(linksOf(places), (QStringList{"/earlier", "a/b", "a/b", "", ""}));
}

void TestLocationFileReader::fileThatDoesNotOpenAddsNothing()
{
    const TestTree folder;
    QVERIFY(folder.isValid());
    const LocationFileReading missing = readLocationFile(folder.filePath("missing.info"), lakeLink, QString());
    QVERIFY(!missing.opened);
    QVERIFY(missing.places.empty());
    // Whether it counts as opened is left untested: POSIX lets a folder be opened for reading
    // although its bytes cannot be read. What matters is that no place comes of it.
    const LocationFileReading folderItself = readLocationFile(folder.path(), lakeLink, QString());
    QVERIFY(folderItself.places.empty());
}

// Sizes at which reading that rescans a line, or the file, from its start
// would not finish within the test's time limit.
void TestLocationFileReader::longLineAndManyLines()
{
    TestTree folder;
    const qsizetype titleLength = 16 * 1024 * 1024;
    QByteArray content(titleLength, 'x');
    // The fourth field is empty, so the default image applies, and behind it come more than eight
    // million empty fields that must be passed over in one go.
    content += ";2009.06.03;1,2;;" + QByteArray(titleLength / 2, ';') + "\n";
    const int lineCount = 200000;
    // The longest line, such as "p199999;2009.06.03;1,89\n", would take 24 bytes, so the loop
    // never has to move the large buffer.
    content.reserve(content.size() + lineCount * 24);
    for (int i = 0; i < lineCount; ++i)
        content += "p" + QByteArray::number(i) + ";2009.06.03;1," + QByteArray::number(i % 90) + "\n";
    QVERIFY(folder.writeFile("location.info", content));

    const LocationFileReading reading =
        readLocationFile(folder.filePath("location.info"), lakeLink, QStringLiteral("d.jpg"));
    QVERIFY(!reading.places.empty());
    QCOMPARE(reading.places.front().title().size(), titleLength);
    QCOMPARE(reading.places.front().image(), "d.jpg");
    // Lines cross the reader's block boundaries anywhere: each must come whole.
    int count = 0;
    // Starts behind the giant first line. The count is both the number in the title and the source
    // of the longitude: place 100 must read "p100" and "10\n", as 100 % 90 is 10. One lost or
    // split line puts all that follow out of step.
    for (auto place = reading.places.begin() + 1; place != reading.places.end(); ++place, ++count) {
        if (place->title() != "p" + QByteArray::number(count) || place->longitude() != QByteArray::number(count % 90) + "\n")
            QFAIL(qPrintable("line " + QString::number(count) + " read as " + QString::fromUtf8(place->title())));
    }
    // The loop compares only places that came, so lines missing at the end show up here alone.
    QCOMPARE(count, lineCount);
}

// The last column counts places, not good lines: among these rows only lines with too few fields
// give no place, whatever else is found wrong.
void TestLocationFileReader::lineFindings_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QStringList>("findings");
    QTest::addColumn<int>("places");

    QTest::newRow("good lines and blank ones find nothing")
        << QByteArray("Lake;2009.06.03;47.5,19.0\n\n  \r\nHut;2009-06-05; 47.5 , 19.0 ;here.jpg\nNo date;;1,2\n")
        << QStringList() << 3;
    QTest::newRow("too few fields")
        << QByteArray("Lake;2009.06.03\nok;2009.06.03;1,2\r\njust words\r\n")
        << QStringList{"1 too-few-fields [Lake;2009.06.03]", "3 too-few-fields [just words]"} << 1;
    QTest::newRow("dates in neither form")
        << QByteArray("a;2019/07/14;1,2\nb;14.07.2019;1,2\nc;2019.02.30;1,2\n")
        << QStringList{"1 date [2019/07/14]", "2 date [14.07.2019]", "3 date [2019.02.30]"} << 3;
    QTest::newRow("coordinates that are no numbers")
        << QByteArray("a;2009.06.03;N47.5,19.0\nb;2009.06.03;47.5,E19\r\nc;2009.06.03;1e999,2\nd;2009.06.03;nan,-inf\n")
        << QStringList{"1 latitude [N47.5]", "2 longitude [E19]", "3 latitude [1e999]", "4 latitude [nan]",
                       "4 longitude [-inf]"}
        << 4;
    // The missing comma is the one thing reported: N47 is not also listed as a bad latitude.
    QTest::newRow("a third field without a comma, once")
        << QByteArray("a;2009.06.03;47.5 19.0\nb;2009.06.03;N47\n")
        << QStringList{"1 no-longitude [47.5 19.0]", "2 no-longitude [N47]"} << 2;
    // The limits themselves are allowed: -90,180 finds nothing. A pair counts as swapped only if
    // it fits the other way round: 147.5, 47.5 does, while 180.5 is too large even for a longitude
    // and 95,95 fails in either order.
    QTest::newRow("coordinates outside the globe, at its edges and swapped")
        << QByteArray("a;2009.06.03;90.5,100\nb;2009.06.03;-47,-180.01\nc;2009.06.03;-90,180\n"
                      "d;2009.06.03;147.5, 47.5 \ne;2009.06.03;-180,-90\nf;2009.06.03;180.5,10\ng;2009.06.03;95,95\n")
        << QStringList{"1 latitude-range [90.5]", "2 longitude-range [-180.01]", "4 swapped [147.5, 47.5]",
                       "5 swapped [-180,-90]", "6 latitude-range [180.5]", "7 latitude-range [95]"}
        << 7;
    // Line b splits into latitude 47, longitude 5622 and picture "13,6493". Only the picture is
    // reported, with both fields as its text, and not the longitude that is out of range as a
    // result.
    QTest::newRow("decimal commas in the third field or across two")
        << QByteArray("a;2019.07.14;47,5,19,0\nb;2019.07.14;47,5622;13,6493\nc;2019.07.14;47.5,19.0,100\n")
        << QStringList{"1 extra-commas [47,5,19,0]", "2 picture-number [47,5622;13,6493]",
                       "3 extra-commas [47.5,19.0,100]"}
        << 3;
    // A picture that reads as a number is reported as such and not looked for as a file. "12.jpg"
    // and "1," do not read as numbers, so they are looked for and found missing.
    QTest::newRow("pictures that read as numbers")
        << QByteArray("a;2019.07.14;1,2;12\nb;2019.07.14;1,2;-3.5\nc;2019.07.14;1,2;12.jpg\nd;2019.07.14;1,2;1,\n")
        << QStringList{"1 picture-number [1,2;12]", "2 picture-number [1,2;-3.5]", "3 picture-missing [12.jpg]",
                       "4 picture-missing [1,]"}
        << 4;
    // The literal is split before the a, which would otherwise be read as one more hexadecimal
    // digit of \xbf. The second line holds nothing but a mark and finds nothing, not even too few
    // fields.
    QTest::newRow("byte-order mark, on the first line only")
        << QByteArray("\xef\xbb\xbf" "a;2009.06.03;1,2\n\xef\xbb\xbf\n") << QStringList{"1 byte-order-mark []"} << 1;
    // Broken bytes show as U+FFFD. The encoding finding comes before the others of its line and
    // quotes the whole line; the first line still gives its place.
    QTest::newRow("bytes that are no UTF-8, on any line")
        << QByteArray("Caf\xe9;2009.06.03;1,2\nshort \xff\n")
        << QStringList{QString::fromUtf8("1 encoding [Caf\xef\xbf\xbd;2009.06.03;1,2]"),
                       QString::fromUtf8("2 encoding [short \xef\xbf\xbd]"),
                       QString::fromUtf8("2 too-few-fields [short \xef\xbf\xbd]")}
        << 1;
    QTest::newRow("a named picture that is not there")
        << QByteArray("a;2009.06.03;1,2;here.jpg\nb;2009.06.03;1,2;gone.jpg\nc;2009.06.03;1,2; \n")
        << QStringList{"2 picture-missing [gone.jpg]"} << 3;
    // Findings come by line and, within a line, in the order of the fields.
    QTest::newRow("several at once, last line without a line feed")
        << QByteArray("x\ny;2019/07/14;N1,2;gone.png")
        << QStringList{"1 too-few-fields [x]", "2 date [2019/07/14]", "2 latitude [N1]", "2 picture-missing [gone.png]"}
        << 1;
}

void TestLocationFileReader::lineFindings()
{
    QFETCH(QByteArray, content);
    QFETCH(QStringList, findings);
    QFETCH(int, places);

    // Creates here.jpg, the one picture the rows can name without a finding.
    TestTree folder{"here.jpg"};
    QVERIFY(folder.isValid());
    QVERIFY(folder.writeFile("location.info", content));
    const LocationFileReading checked =
        readLocationFile(folder.filePath("location.info"), lakeLink, QString(), LineChecks::On);
    QCOMPARE(describeFindings(checked.findings), findings);
    QCOMPARE(int(checked.places.size()), places);
    const LocationFileReading unchecked = readLocationFile(folder.filePath("location.info"), lakeLink, QString());
    // A line's findings must not alter its place, so the unchecked reading gives the same records.
    QCOMPARE(recordsOf(unchecked.places), recordsOf(checked.places));
    QVERIFY(unchecked.findings.empty());
    // In memory, with the pictures looked for in the same folder.
    const int folderFd = ::open(QFile::encodeName(folder.path()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    QVERIFY(folderFd >= 0);
    // Bytes in memory have no folder of their own, so the descriptor says where to look for
    // pictures. It is closed before the comparisons because a failing QCOMPARE returns at once and
    // would leave it open.
    const LocationFileReading inMemory = readLocationBytes(content, lakeLink, QString(), LineChecks::On, folderFd);
    ::close(folderFd);
    QCOMPARE(describeFindings(inMemory.findings), findings);
    QCOMPARE(recordsOf(inMemory.places), recordsOf(checked.places));
}

// The reader takes the common date forms without QDate::fromString; every
// text of those forms must give what QDate::fromString gives.
void TestLocationFileReader::plainDatesReadAsQDateReadsThem()
{
    const QStringList years{"0000", "0001", "1582", "1900", "2000", "2009", "2100", "9999"};
    int validDates = 0;
    for (const QString &year : years) {
        // Months 0 and 13 and days 0 and 32 lie just outside the valid range, so the limits are
        // tried from both sides.
        for (int month = 0; month <= 13; ++month) {
            for (int day = 0; day <= 32; ++day) {
                // One separator serves both places, so texts here are of one form throughout;
                // mixed ones come in the next test.
                for (QChar separator : {u'.', u'-'}) {
                    const QString text = year + separator + QString::number(month).rightJustified(2, u'0')
                                         + separator + QString::number(day).rightJustified(2, u'0');
                    QDate expected = QDate::fromString(text, QStringLiteral("yyyy.MM.dd"));
                    if (!expected.isValid())
                        expected = QDate::fromString(text, QStringLiteral("yyyy-MM-dd"));
                    QCOMPARE(parseLocationDate(text), expected);
                    QCOMPARE(parseUtf8LocationDate(text.toUtf8()), expected);
                    validDates += expected.isValid();
                }
            }
        }
    }
    // Both forms must have given every real day of the years but 0000, which
    // has none, so the comparisons were not all of null dates: 2000 is a leap
    // year, 1900 and 2100 are not.
    QCOMPARE(validDates, 2 * (6 * 365 + 366));
}

// Other texts are left to QDate::fromString only when they hold both of a
// form's separators; texts put together from digits, separators, blanks,
// signs and their look-alikes beyond ASCII must give what it gives.
void TestLocationFileReader::oddDatesReadAsQDateReadsThem()
{
    using namespace Qt::Literals::StringLiterals;
    static const QStringList years{u"2009"_s, u"0"_s, u"99999"_s, u"+2009"_s, u"-2009"_s, u" 2009"_s,
                                   u"2009 "_s, u"\u0662\u0660\u0660\u0669"_s, u"a"_s, QString()};
    // Dot and hyphen stand three times each among the 14 entries, so that 18 of 196 pairs, about
    // one in eleven, have the matching separators a date needs. Evenly drawn, far fewer texts
    // could be dates.
    static const QStringList separators{u"."_s, u"."_s, u"."_s, u"-"_s, u"-"_s, u"-"_s, u" "_s, u"\uff0e"_s, u"\u2010"_s, u"\u2212"_s,
                                        u"/"_s, u".."_s, u"\u00a0"_s, QString()};
    static const QStringList months{u"06"_s, u"6"_s, u"12"_s, u"13"_s, u"0"_s, u" 6"_s, u"\uff11"_s, u"+6"_s};
    static const QStringList days{u"03"_s, u"3"_s, u"31"_s, u"32"_s, u" 3"_s, u"3 "_s, u"\t3"_s, u"3."_s};
    std::mt19937 random(5);
    // The five calls that build a text may run in whatever order the compiler picks, so one seed
    // can give different texts on different compilers. The comparison does not depend on it.
    const auto any = [&](const QStringList &pieces) { return pieces[qsizetype(random() % pieces.size())]; };
    int validDates = 0;
    for (int round = 0; round < 50000; ++round) {
        const QString text = any(years) + any(separators) + any(months) + any(separators) + any(days);
        QDate expected = QDate::fromString(text, QStringLiteral("yyyy.MM.dd"));
        if (!expected.isValid())
            expected = QDate::fromString(text, QStringLiteral("yyyy-MM-dd"));
        QCOMPARE(parseLocationDate(text), expected);
        QCOMPARE(parseUtf8LocationDate(text.toUtf8()), expected);
        // Those of the plain forms are read without QDate::fromString.
        validDates += expected.isValid() && text.size() != 10;
    }
    // Not all null: the comparisons held dates of other forms too.
    QVERIFY2(validDates > 20, qPrintable(QString::number(validDates)));
}

// Unchecked, a valid UTF-8 line is read straight from its bytes; checked,
// every line is decoded first. Lines put together from the pieces that
// either way could get wrong (blanks beyond ASCII at a picture's ends, line
// separators, byte order marks, zero bytes, broken sequences) must give the
// same places both ways.
void TestLocationFileReader::bytesReadAsTheDecodedLinesRead()
{
    // Repeated separators and line feeds make lines with enough fields likely. No piece begins
    // with a continuation byte, so the cut-off lead bytes \xe9 and \xc3 stay broken whatever
    // follows them.
    static const char *const pieces[] = {
        ";", ";", ";", ",", ",", " ", "\t", "\r", "\n", "\n", "\xc2\xa0", "\xe2\x80\xa8", "\xe3\x80\x80",
        "\xef\xbb\xbf", "\xc3\xa9", "\xf0\x9f\x98\x80", "\xe9", "\xc3", "\xed\xa0\x80", "2009.06.03", "2009-13-01",
        "47.5", "-19", "1e3", "x.jpg", "a", "\xc2\x85", "\x0b"};
    std::mt19937 random(11);
    TestTree folder;
    QVERIFY(folder.isValid());
    for (int round = 0; round < 300; ++round) {
        QByteArray content;
        // Two of the 28 pieces are line feeds, so 400 pieces make about 28 lines.
        for (int piece = 0; piece < 400; ++piece)
            content += pieces[random() % std::size(pieces)];
        // The pieces are C strings and cannot hold a zero byte, so it is added here by length.
        // What follows it has semicolons of its own, which must not count as fields.
        if (round % 7 == 0)
            content += QByteArray(1, '\0') + "z;1;2\n";
        QVERIFY(folder.writeFile("location.info", content));
        const QString file = folder.filePath("location.info");
        const LocationFileReading checked = readLocationFile(file, lakeLink, QStringLiteral("d.jpg"), LineChecks::On);
        const LocationFileReading unchecked = readLocationFile(file, lakeLink, QStringLiteral("d.jpg"));
        // Comes before the loop, which uses one index for both lists.
        QCOMPARE(unchecked.places.size(), checked.places.size());
        // Compares by hand so that a failure names the round and shows both records. Findings are
        // not compared, as only one of the readings gathers them.
        for (std::size_t index = 0; index < checked.places.size(); ++index)
            if (!(unchecked.places[index].record() == checked.places[index].record()))
                QFAIL(qPrintable(QStringLiteral("round %1, place %2: %3 against %4")
                                     .arg(round)
                                     .arg(index)
                                     .arg(recordsOf(std::vector{unchecked.places[index]}).front().join(u'|'),
                                          recordsOf(std::vector{checked.places[index]}).front().join(u'|'))));
    }
}

QTEST_GUILESS_MAIN(TestLocationFileReader)
#include "tst_location_file_reader.moc"
