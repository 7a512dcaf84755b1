// Melding and date ordering through the real binary: a small photo tree,
// geofold with the -d=N forms a user types, and the groups read back from
// locs.js by node. In walk order the tree holds city (D, E at one point),
// lake (A, then B 1.5 km north of A) and lake/far (C 1.5 km north of B,
// 3 km from A); dated B, C, A, then D, E.

#include "support/geofold_process.h"
#include "support/node_script.h"
#include "support/test_tree.h"

#include <QRegularExpression>
#include <QTest>

namespace {

// Latitudes 1.5 km apart along the meridian through 19.0 E.
const QString latitudeA = QStringLiteral("47.5");
const QString latitudeB = QStringLiteral("47.513489805");
const QString latitudeC = QStringLiteral("47.526979610");

// Marker titles and label member titles in order, as "lead member...|...",
// or the reason they could not be read.
QString groupsOf(const QString &scriptPath, QString &latitudes)
{
    const LoadedMarkers loaded = loadMarkers(scriptPath);
    if (!loaded.loaded)
        return QStringLiteral("node failed: ") + loaded.error;
    const QRegularExpression memberTitle(QStringLiteral("<h2>([^<]*)</h2>"));
    QStringList groups;
    QStringList leadLatitudes;
    for (const LoadedMarker &marker : loaded.markers) {
        QStringList members;
        for (const QRegularExpressionMatch &match : memberTitle.globalMatch(marker.label))
            members.append(match.captured(1));
        if (members.value(0) != marker.title)
            return QStringLiteral("marker ") + marker.title + QStringLiteral(" is not its first member");
        groups.append(members.join(QLatin1Char(' ')));
        leadLatitudes.append(QString::number(marker.latitude, 'f', 9));
    }
    latitudes = leadLatitudes.join(QLatin1Char('|'));
    return groups.join(QLatin1Char('|'));
}

}

class TestGroupingRun : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void thresholds_data();
    void thresholds();

private:
    TestTree tree;
};

void TestGroupingRun::initTestCase()
{
    if (!nodeAvailable())
        QSKIP("node is not installed; the marker script cannot be read back");
    QVERIFY(tree.writeFile(QStringLiteral("photos/lake/location.info"),
                           ("A;2009.06.05;" + latitudeA + ",19.0\nB;2009.06.03;" + latitudeB + ",19.0\n").toUtf8()));
    QVERIFY(tree.writeFile(QStringLiteral("photos/lake/far/location.info"),
                           ("C;2009-06-04;" + latitudeC + ",19.0\n").toUtf8()));
    QVERIFY(tree.writeFile(QStringLiteral("photos/city/location.info"),
                           "D;2010.01.01;48.2082,16.3738\nE;2010.01.02;48.2082,16.3738\n"));
}

void TestGroupingRun::thresholds_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("groups");

    const QString lakeAlone = QStringLiteral("D E|B A|C");
    QTest::newRow("default 2 km: B joins A, C alone, B leads") << QStringList{} << lakeAlone;
    QTest::newRow("-d=0 melds nothing, not even one point") << QStringList{"-d=0"} << "D|E|A|B|C";
    QTest::newRow("-d=-1 melds nothing") << QStringList{"-d=-1"} << "D|E|A|B|C";
    QTest::newRow("-d=0.5km: number read, rest ignored") << QStringList{"-d=0.5km"} << "D E|A|B|C";
    QTest::newRow("-d=4: all of the lake with A") << QStringList{"-d=4"} << "D E|B C A";
    QTest::newRow("-d= 1e1: blank skipped, exponent read") << QStringList{"-d= 1e1"} << "D E|B C A";
    QTest::newRow("-d=1000: everything with D") << QStringList{"-d=1000"} << "B C A D E";
    QTest::newRow("-d=abc keeps the default") << QStringList{"-d=abc"} << lakeAlone;
    QTest::newRow("the last -d counts") << QStringList{"-d=0", "-d=2"} << lakeAlone;
}

void TestGroupingRun::thresholds()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, groups);

    const GeofoldRun run = runGeofold(QStringList{QStringLiteral("photos"), QStringLiteral("-q")} + arguments,
                                      tree.path());
    QVERIFY(run.finished);
    QCOMPARE(run.exitCode, 0);
    QVERIFY(run.scriptWritten);
    QString latitudes;
    QCOMPARE(groupsOf(tree.filePath(QStringLiteral("locs.js")), latitudes), groups);

    // Each marker stands at its lead's place.
    QStringList expectedLatitudes;
    for (const QString &group : groups.split(QLatin1Char('|'))) {
        const QChar lead = group.at(0);
        const QString latitude = lead == u'A' ? latitudeA : lead == u'B' ? latitudeB
                               : lead == u'C' ? latitudeC : QStringLiteral("48.2082");
        expectedLatitudes.append(QString::number(latitude.toDouble(), 'f', 9));
    }
    QCOMPARE(latitudes, expectedLatitudes.join(QLatin1Char('|')));
}

QTEST_GUILESS_MAIN(TestGroupingRun)
#include "tst_grouping_run.moc"
