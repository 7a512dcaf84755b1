// File contents to places: what readLocationFile appends to the group list.

#include "records/group_list.h"
#include "records/location_date.h"
#include "records/location_file_reader.h"
#include "support/test_tree.h"

#include <QTest>

#include <clocale>

namespace {

// title, date (ISO, empty for a null date), latitude, longitude, image
using Records = QList<QStringList>;

const QString lakeLink = QStringLiteral("/photos/lake");

// A literal with its zero bytes, which QByteArray(const char *) would end at.
template <size_t size>
QByteArray bytes(const char (&text)[size])
{
    return QByteArray(text, size - 1);
}

Records appendedRecords()
{
    Records records;
    for (const GroupNode *group = groupList; group != nullptr; group = group->nextGroup) {
        const LocationRecord &record = *group->record;
        records.append({record.title, record.date.isNull() ? QString() : record.date.toString(Qt::ISODate),
                        record.latitude, record.longitude, record.image});
    }
    return records;
}

QStringList links()
{
    QStringList all;
    for (const GroupNode *group = groupList; group != nullptr; group = group->nextGroup)
        all.append(group->record->link);
    return all;
}

}

class TestLocationFileReader : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup();
    void fileContents_data();
    void fileContents();
    void placesFollowEarlierGroups();
    void fileThatDoesNotOpenAddsNothing();
    void longLineAndManyLines();
    void plainDatesReadAsQDateReadsThem();
};

void TestLocationFileReader::initTestCase()
{
    // The expected titles are UTF-8, whoever runs the suite.
    if (std::setlocale(LC_ALL, "C.UTF-8") == nullptr)
        std::setlocale(LC_ALL, "C");
}

void TestLocationFileReader::cleanup()
{
    clearGroupList();
}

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
    QTest::newRow("fourth field takes the line end and is trimmed")
        << QByteArray("Boat house;2009-06-05;47.501,19.002; boat.jpg \r\n") << img
        << Records{{"Boat house", "2009-06-05", "47.501", "19.002", "boat.jpg"}};
    QTest::newRow("last line without line feed")
        << QByteArray("A;2009.06.03;1,2\nB;2009.06.04;3,4") << img
        << Records{{"A", "2009-06-03", "1", "2\n", img}, {"B", "2009-06-04", "3", "4", img}};
    QTest::newRow("zero byte ends the line's text")
        << bytes("A;2009.06.03;1,2\0;junk;x\nB;2009.06.04;3,4;b.png\n") << img
        << Records{{"A", "2009-06-03", "1", "2", img}, {"B", "2009-06-04", "3", "4", "b.png"}};
    QTest::newRow("zero byte leaves too few fields")
        << bytes("A;2009\0.06.03;1,2\nB;x;3,4\n") << img
        << Records{{"B", "", "3", "4\n", img}};
    QTest::newRow("empty lines and short lines are no places")
        << QByteArray("\n\r\nonly a title\nA;2009.06.03\n;\nB;2009.06.04;3,4\n\n") << img
        << Records{{"B", "2009-06-04", "3", "4\n", img}};
    QTest::newRow("empty file") << QByteArray() << img << Records{};
    QTest::newRow("empty fields count")
        << QByteArray(";;,\n") << img << Records{{"", "", "", "\n", img}};
    QTest::newRow("third field without comma gives an empty longitude")
        << QByteArray("A;2009.06.03;47.5\nB;2009.06.03;;x.jpg\n") << img
        << Records{{"A", "2009-06-03", "47.5\n", "", img}, {"B", "2009-06-03", "", "", "x.jpg"}};
    QTest::newRow("parts after the second comma are ignored")
        << QByteArray("A;2009.06.03;47.5,19.0,100,x;a.jpg\n") << img
        << Records{{"A", "2009-06-03", "47.5", "19.0", "a.jpg"}};
    QTest::newRow("blanks stay in title, date and coordinates")
        << QByteArray(" A ; 2009.06.03; 47.5 , 19.0 ;\n") << img
        << Records{{" A ", "", " 47.5 ", " 19.0 ", img}};
    QTest::newRow("dates in both forms and broken ones")
        << QByteArray("a;2009.06.03;1,2\nb;2009-06-03;1,2\nc;2009.6.3;1,2\nd;2009.02.29;1,2\n"
                      "e;2008.02.29;1,2\nf;03.06.2009;1,2\ng;2009/06/03;1,2\nh;2009.06.03 ;1,2\ni;;1,2\n")
        << QString()
        << Records{{"a", "2009-06-03", "1", "2\n", ""}, {"b", "2009-06-03", "1", "2\n", ""},
                   {"c", "", "1", "2\n", ""},           {"d", "", "1", "2\n", ""},
                   {"e", "2008-02-29", "1", "2\n", ""}, {"f", "", "1", "2\n", ""},
                   {"g", "", "1", "2\n", ""},           {"h", "", "1", "2\n", ""},
                   {"i", "", "1", "2\n", ""}};
    QTest::newRow("blank fourth field keeps the default image")
        << QByteArray("a;2009.06.03;1,2;\nb;2009.06.03;1,2; \t \nc;2009.06.03;1,2;;d.png\n") << img
        << Records{{"a", "2009-06-03", "1", "2", img}, {"b", "2009-06-03", "1", "2", img},
                   {"c", "2009-06-03", "1", "2", img}};
    QTest::newRow("no default and no fourth field gives no image")
        << QByteArray("a;2009.06.03;1,2\n") << QString() << Records{{"a", "2009-06-03", "1", "2\n", ""}};
    QTest::newRow("fifth and later fields never matter")
        << QByteArray("a;2009.06.03;1,2;p.jpg;q.jpg;;\n") << img << Records{{"a", "2009-06-03", "1", "2", "p.jpg"}};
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

    readLocationFile(folder.filePath("location.info"), lakeLink, defaultImage);
    QCOMPARE(appendedRecords(), expected);
    QCOMPARE(links(), QStringList(expected.size(), lakeLink));
}

void TestLocationFileReader::placesFollowEarlierGroups()
{
    const TestTree folder{"location.info << second;2009.06.03;1,2\nthird;2009.06.03;3,4\n"};
    QVERIFY(folder.isValid());
    const QString fileName = folder.filePath("location.info");

    appendGroup(new LocationRecord{"/earlier", "first", "0", "0", QDate(), ""});
    readLocationFile(fileName, QStringLiteral("a/b"), QString());
    readLocationFile(fileName, QString(), QStringLiteral("x.png"));
    QCOMPARE(appendedRecords(), (Records{{"first", "", "0", "0", ""},
                                         {"second", "2009-06-03", "1", "2\n", ""},
                                         {"third", "2009-06-03", "3", "4\n", ""},
                                         {"second", "2009-06-03", "1", "2\n", "x.png"},
                                         {"third", "2009-06-03", "3", "4\n", "x.png"}}));
    QCOMPARE(links(), (QStringList{"/earlier", "a/b", "a/b", "", ""}));
}

void TestLocationFileReader::fileThatDoesNotOpenAddsNothing()
{
    const TestTree folder;
    QVERIFY(folder.isValid());
    readLocationFile(folder.filePath("missing.info"), lakeLink, QString());
    readLocationFile(folder.path(), lakeLink, QString());
    QCOMPARE(groupList, nullptr);
}

// Sizes at which reading that rescans a line, or the file, from its start
// would not finish within the test's time limit.
void TestLocationFileReader::longLineAndManyLines()
{
    TestTree folder;
    const qsizetype titleLength = 16 * 1024 * 1024;
    QByteArray content(titleLength, 'x');
    content += ";2009.06.03;1,2;;" + QByteArray(titleLength / 2, ';') + "\n";
    const int lineCount = 200000;
    content.reserve(content.size() + lineCount * 24);
    for (int i = 0; i < lineCount; ++i)
        content += "p" + QByteArray::number(i) + ";2009.06.03;1," + QByteArray::number(i % 90) + "\n";
    QVERIFY(folder.writeFile("location.info", content));

    readLocationFile(folder.filePath("location.info"), lakeLink, QStringLiteral("d.jpg"));
    QVERIFY(groupList != nullptr);
    QCOMPARE(groupList->record->title.size(), titleLength);
    QCOMPARE(groupList->record->image, QStringLiteral("d.jpg"));
    // Lines cross the reader's block boundaries anywhere: each must come whole.
    int count = 0;
    for (const GroupNode *group = groupList->nextGroup; group != nullptr; group = group->nextGroup, ++count) {
        if (group->record->title != "p" + QString::number(count)
            || group->record->longitude != QString::number(count % 90) + "\n")
            QFAIL(qPrintable("line " + QString::number(count) + " read as " + group->record->title));
    }
    QCOMPARE(count, lineCount);
}

// The reader takes the common date forms without QDate::fromString; every
// text of those forms must give what QDate::fromString gives.
void TestLocationFileReader::plainDatesReadAsQDateReadsThem()
{
    const QStringList years{"0000", "0001", "1582", "1900", "2000", "2009", "2100", "9999"};
    int compared = 0;
    for (const QString &year : years) {
        for (int month = 0; month <= 13; ++month) {
            for (int day = 0; day <= 32; ++day) {
                for (QChar separator : {u'.', u'-'}) {
                    const QString text = year + separator + QString::number(month).rightJustified(2, u'0')
                                         + separator + QString::number(day).rightJustified(2, u'0');
                    QDate expected = QDate::fromString(text, QStringLiteral("yyyy.MM.dd"));
                    if (!expected.isValid())
                        expected = QDate::fromString(text, QStringLiteral("yyyy-MM-dd"));
                    QCOMPARE(parseLocationDate(text), expected);
                    ++compared;
                }
            }
        }
    }
    QCOMPARE(compared, 8 * 14 * 33 * 2);
}

QTEST_GUILESS_MAIN(TestLocationFileReader)
#include "tst_location_file_reader.moc"
