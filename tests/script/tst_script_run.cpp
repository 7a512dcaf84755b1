// The real program on real folder trees whose names and titles hold every
// character that matters to the marker script, with the written "locs.js"
// read back by node: titles exact, coordinates numbers, labels parsed as a
// browser would; and the month names of the locale the program runs under.

#include "label_checks.h"
#include "support/geofold_process.h"
#include "support/test_tree.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonObject>
#include <QMap>
#include <QTemporaryDir>
#include <QTest>

namespace {

// One location file line as it should come back: coordinates are compared as numbers, while the
// member goes through expectedLabelNodes to give the label's parsed nodes.
struct ExpectedMarker {
    double latitude;
    double longitude;
    ExpectedMember member;
};

// Each piece trips a different step: quotes and the backslash matter inside a string literal,
// "&amp;" turns into "&" if HTML gets it unescaped, QString::arg would fill "%1" and "%2", and \r,
// U+2028 and U+2029 are line breaks in JavaScript source.
const QString awkward = QStringLiteral("it's \"q\" \\ <b>&amp; %1 %2 a\rb \u2028\u2029 Fotó");
// "%0A" is three plain characters of the folder name. A link must carry it as "%250A", or decoding
// would give a line feed.
const QString schemeFolder = QStringLiteral("javascript:alert(1)%0A%2F%2F");
// As links write them: % and \ percent-encoded, the rest as it is.
const QString awkwardInUrl = QStringLiteral("it's \"q\" %5C <b>&amp; %251 %252 a\rb \u2028\u2029 Fotó");
const QString schemeFolderInUrl = QStringLiteral("javascript:alert(1)%250A%252F%252F");
// No ";" in a title: it separates the fields of a location file line. An
// "&lt" without one is still a character reference to an HTML parser.
const QString firstTitle = QStringLiteral("Title it's \"q\" \\ <i>&lt &copy %1 %2 a\rb \u2028\u2029 Ünïcödé 😀");

}

// Qt Test runs a test slot once per row of its "_data" partner, so every row builds its own tree
// and work folder.
class TestScriptRun : public QObject {
    Q_OBJECT
private slots:
    void awkwardTreeReadBackByNode_data();
    void awkwardTreeReadBackByNode();
    void monthNamesOfTheLocale_data();
    void monthNamesOfTheLocale();
};

void TestScriptRun::awkwardTreeReadBackByNode_data()
{
    QTest::addColumn<QStringList>("flags");
    QTest::newRow("absolute links with file://") << QStringList{};
    QTest::newRow("absolute links without prefix (-w)") << QStringList{"-w"};
    QTest::newRow("relative links (-r)") << QStringList{"-r"};
    QTest::newRow("relative links without prefix (-r -w)") << QStringList{"-r", "-w"};
}

void TestScriptRun::awkwardTreeReadBackByNode()
{
    QFETCH(QStringList, flags);
    if (!nodeAvailable())
        QFAIL("node is not installed (tools/run-tests installs it)");

    TestTree tree;
    QVERIFY(tree.isValid());
    // "047.5,+8" should read as 47.5 and 8, and "-.5,4.75e1" as -0.5 and 47.5 despite the \r\n
    // after it. The date "whenever" should give empty date text. The fourth field of "Camp %1"
    // picks its picture; the lines without one are expected to show a&b.jpg.
    QVERIFY(tree.writeFile(awkward + "/location.info",
                           (firstTitle + ";2009.06.03;47.5,19.0\n"
                            "Camp %1;2009-06-05;047.5,+8;p'q&.jpg\n"
                            "No date;whenever;-.5,4.75e1\r\n").toUtf8()));
    QVERIFY(tree.writeFile(awkward + "/a&b.jpg", {}));
    QVERIFY(tree.writeFile(awkward + "/p'q&.jpg", {}));
    // This folder holds no picture, so the last two links of its label are expected empty, and its
    // coordinates are expected as 0, 0.
    QVERIFY(tree.writeFile(schemeFolder + "/location.info", "Scheme;2010.12.31;N47.5,1.2.3"));
    QTemporaryDir work;
    QVERIFY(work.isValid());

    const GeofoldRun run = runGeofold(QStringList{"-d=0", "-q", tree.path()} + flags, work.path());
    QVERIFY(run.finished);
    QCOMPARE(run.exitCode, 0);
    QVERIFY(run.scriptWritten);

    // Relative links never get "file://"; absolute ones do unless -w says not.
    const bool relative = flags.contains("-r");
    const QString start = relative ? QString()
                          : (flags.contains("-w") ? QString() : QStringLiteral("file://"))
                                + QDir(tree.path()).absolutePath() + "/";
    const QString folderHref = start + awkwardInUrl + "/";
    // A relative link starting with "javascript:" would be taken for a URL with that scheme; "./"
    // in front makes it a path. The other folder name has no colon and needs none.
    const QString schemeHref = (start.isEmpty() ? QStringLiteral("./") : start) + schemeFolderInUrl + "/";
    const QMap<QString, ExpectedMarker> expected{
        {firstTitle, {47.5, 19.0, {folderHref, firstTitle, "2009 June 03", folderHref, folderHref + "a&b.jpg"}}},
        {"Camp %1", {47.5, 8, {folderHref, "Camp %1", "2009 June 05", folderHref, folderHref + "p'q&.jpg"}}},
        {"No date", {-0.5, 47.5, {folderHref, "No date", "", folderHref, folderHref + "a&b.jpg"}}},
        {"Scheme", {0, 0, {schemeHref, "Scheme", "2010 December 31", "", ""}}},
    };

    const QString scriptPath = work.filePath("locs.js");
    // Node checks each entry's shape: a title, three numbers and a label.
    const LoadedMarkers loaded = loadMarkers(scriptPath);
    QVERIFY2(loaded.loaded, qPrintable(loaded.error));
    const NodeResult labels = checkLabels(scriptPath);
    QVERIFY2(labels.ran, qPrintable(labels.errorOutput));
    // Equal counts, with unknown and repeated titles refused in the loop, mean that each expected
    // title occurs exactly once. The label count must match too, as labels are paired with markers
    // by position.
    QCOMPARE(loaded.markers.size(), expected.size());
    QCOMPARE(labels.output.array().size(), expected.size());

    QStringList seen;
    for (qsizetype at = 0; at < loaded.markers.size(); ++at) {
        const LoadedMarker &entry = loaded.markers.at(at);
        const QString &title = entry.title;
        QVERIFY2(expected.contains(title) && !seen.contains(title), qPrintable("unexpected title " + title));
        seen << title;
        const ExpectedMarker &marker = expected[title];
        QCOMPARE(entry.latitude, marker.latitude);
        QCOMPARE(entry.longitude, marker.longitude);
        QCOMPARE(entry.number, 2.0);

        const QJsonObject label = labels.output.array().at(at).toObject();
        QCOMPARE(label.value("errors").toArray(), QJsonArray());
        // Both sides become compact JSON text, so a mismatch can be printed whole. QJsonObject
        // keeps its keys sorted, so key order cannot cause one.
        const QByteArray nodes = QJsonDocument(label.value("nodes").toArray()).toJson(QJsonDocument::Compact);
        const QByteArray want = QJsonDocument(expectedLabelNodes({marker.member})).toJson(QJsonDocument::Compact);
        QVERIFY2(nodes == want, "label of " + title.toUtf8() + "\n got: " + nodes + "\nwant: " + want);
    }
}

void TestScriptRun::monthNamesOfTheLocale_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QByteArray>("date");
    QTest::addColumn<QByteArray>("dateText");

    // A bare literal is stored in a row as QString, so the QByteArray columns need their type
    // spelled out.
    QTest::newRow("German") << "de_DE.UTF-8" << QByteArray("2009.06.03") << QByteArray("2009 Juni 03");
    QTest::newRow("German, non-ASCII month") << "de_DE.UTF-8" << QByteArray("2009.03.03") << QByteArray("2009 M\xc3\xa4rz 03");
    // In Latin-1 the "ä" of the month is the single byte E4; the script must still hold the UTF-8
    // pair C3 A4.
    QTest::newRow("German Latin-1, script still UTF-8")
        << "de_DE.ISO-8859-1" << QByteArray("2009.03.03") << QByteArray("2009 M\xc3\xa4rz 03");
    QTest::newRow("C") << "C" << QByteArray("2009.06.03") << QByteArray("2009 June 03");
}

void TestScriptRun::monthNamesOfTheLocale()
{
    QFETCH(QString, locale);
    QFETCH(QByteArray, date);
    QFETCH(QByteArray, dateText);
    if (locale != "C" && !localeAvailable(locale))
        QSKIP(qPrintable("locale " + locale + " is not installed (tools/run-tests generates it)"));

    TestTree tree;
    QVERIFY(tree.isValid());
    QVERIFY(tree.writeFile("lake/location.info", "Lake shore;" + date + ";47.5,19.0\n"));
    QTemporaryDir work;
    QVERIFY(work.isValid());
    const GeofoldRun run = runGeofold({"-q", tree.path()}, work.path(), testEnvironment(locale));
    QVERIFY(run.finished);
    QCOMPARE(run.exitCode, 0);
    // Title, date text and closing tag are matched as one run of bytes, so a month in another
    // encoding fails here.
    QVERIFY2(run.script.contains("<h2>Lake shore</h2>" + dateText + "</a>"), run.script.constData());
}

// The test needs no GUI, and the .moc include below is required because the Q_OBJECT class is
// declared in a .cpp file.
QTEST_GUILESS_MAIN(TestScriptRun)
#include "tst_script_run.moc"
