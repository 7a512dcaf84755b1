// Trees and files made to break a walk: link cycles, extreme depth, huge and
// binary location files, names that are not UTF-8, folders vanishing while
// the walk runs. Each run must end, keep every usable place and write a
// script that a JavaScript engine loads.

#include "deep_chain.h"
#include "support/script_checker.h"
#include "support/geofold_process.h"
#include "support/node_script.h"
#include "support/test_tree.h"

#include <QProcess>
#include <QRandomGenerator>
#include <QSet>
#include <QTest>

namespace {

QByteArray place(const QByteArray &title, int index)
{
    return title + ";2009.06.03;" + QByteArray::number(10 + index * 0.01) + "," + QByteArray::number(20 + index * 0.01)
           + "\n";
}

// Runs geofold quietly with melding off, so that every place is a marker.
GeofoldRun runOn(const QString &tree, const QString &workingFolder)
{
    return runGeofold({"-q", "-d=0", tree}, workingFolder);
}

// The titles of all markers, read by node from the written script.
QStringList markerTitles(const QString &workingFolder)
{
    return loadMarkers(workingFolder + QStringLiteral("/locs.js")).titles();
}

}

class TestHostileTrees : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void linkCyclesEnd_data();
    void linkCyclesEnd();
    void thousandLevelsDeep();
    void deeperThanPathLimit();
    void millionLineFile();
    void fiftyMegabyteLine();
    void binaryLocationFile();
    void namesThatAreNotUtf8();
    void foldersVanishDuringWalk();
};

void TestHostileTrees::initTestCase()
{
    if (!nodeAvailable())
        QFAIL("node is needed to load the written scripts (apt-get install nodejs)");
}

void TestHostileTrees::linkCyclesEnd_data()
{
    QTest::addColumn<QStringList>("entries");
    QTest::addColumn<QStringList>("titles");

    QTest::newRow("link to own folder")
        << QStringList{"scan/a/location.info << A;2009.06.03;1,1\n", "scan/a/again -> ."} << QStringList{"A"};
    QTest::newRow("link to an ancestor")
        << QStringList{"scan/a/location.info << A;2009.06.03;1,1\n", "scan/a/b/location.info << B;2009.06.03;2,2\n",
                       "scan/a/b/up -> ../.."}
        << QStringList{"A", "B"};
    QTest::newRow("link to the scan root's parent")
        << QStringList{"scan/location.info << Root;2009.06.03;1,1\n", "scan/parent -> ..",
                       "beside/location.info << Beside;2009.06.03;3,3\n"}
        << QStringList{"Root", "Beside"};
    QTest::newRow("two links into each other")
        << QStringList{"scan/x/location.info << X;2009.06.03;1,1\n", "scan/y/location.info << Y;2009.06.03;2,2\n",
                       "scan/x/to-y -> ../y", "scan/y/to-x -> ../x"}
        << QStringList{"X", "Y", "X", "Y"};
}

void TestHostileTrees::linkCyclesEnd()
{
    QFETCH(QStringList, entries);
    QFETCH(QStringList, titles);
    TestTree tree;
    for (const QString &entry : entries)
        tree.add(entry.toUtf8());
    QVERIFY(tree.isValid());
    const GeofoldRun run = runOn(tree.filePath("scan"), tree.path());
    QVERIFY(run.finished);
    QCOMPARE(run.exitCode, 0);
    QStringList found = markerTitles(tree.path());
    found.sort();
    titles.sort();
    QCOMPARE(found, titles);
}

void TestHostileTrees::thousandLevelsDeep()
{
    // 1,000 levels of 2 characters: deep, yet within what a path may have.
    TestTree tree{"scan/location.info << Top;2009.06.03;1,1\n"};
    QVERIFY(tree.writeFile("scan/" + QByteArray("d/").repeated(1000) + "location.info", place("Bottom", 1)));
    const GeofoldRun run = runOn(tree.filePath("scan"), tree.path());
    QVERIFY(run.finished);
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(markerTitles(tree.path()), (QStringList{"Top", "Bottom"}));
}

void TestHostileTrees::deeperThanPathLimit()
{
    // 1,500 levels of 4 characters: about 7,500 bytes, beyond the 4,096 a path may have.
    TestTree tree{"scan/a/location.info << Shallow;2009.06.03;1,1\n", "scan/m/",
                  "scan/z/location.info << After;2009.06.03;2,2\n"};
    QVERIFY(tree.isValid());
    const ChainRemover remover(tree.filePath("scan/m"), "deep");
    QVERIFY(makeDeepChain(tree.filePath("scan/m"), 1500, "deep", "location.info", place("Deepest", 1)));
    const GeofoldRun run = runOn(tree.filePath("scan"), tree.path());
    QVERIFY(run.finished);
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(markerTitles(tree.path()), (QStringList{"Shallow", "Deepest", "After"}));
}

void TestHostileTrees::millionLineFile()
{
    QByteArray content;
    content.reserve(40 * 1000000);
    for (int line = 0; line < 1000000; ++line)
        content += "p" + QByteArray::number(line) + ";2009.06.03;" + QByteArray::number(line % 1000) + ".5,"
                   + QByteArray::number(line / 1000) + ".25\n";
    TestTree tree;
    QVERIFY(tree.writeFile("scan/location.info", content));
    const GeofoldRun run = runOn(tree.filePath("scan"), tree.path());
    QVERIFY(run.finished);
    QCOMPARE(run.exitCode, 0);
    // Too large to hand to node whole in reasonable time; the strict checker reads it all.
    const CheckedScript script = checkMarkerScript(QString::fromUtf8(run.script));
    QVERIFY2(script.valid, qPrintable(script.error));
    QCOMPARE(script.entries.size(), 1000000);
    QCOMPARE(script.entries.first().title, QStringLiteral("p0"));
    QCOMPARE(script.entries.last().title, QStringLiteral("p999999"));
}

void TestHostileTrees::fiftyMegabyteLine()
{
    const QByteArray longTitle(50 * 1024 * 1024, 'x');
    TestTree tree;
    QVERIFY(tree.writeFile("scan/location.info", longTitle + ";2009.06.03;1,1\nShort;2009.06.03;2,2\n"));
    const GeofoldRun run = runOn(tree.filePath("scan"), tree.path());
    QVERIFY(run.finished);
    QCOMPARE(run.exitCode, 0);
    const QStringList titles = markerTitles(tree.path());
    QCOMPARE(titles.size(), 2);
    QCOMPARE(titles.at(0).size(), longTitle.size());
    QCOMPARE(titles.at(1), QStringLiteral("Short"));
}

void TestHostileTrees::binaryLocationFile()
{
    QRandomGenerator random(20261221);
    QByteArray content;
    QStringList expected;
    for (int block = 0; block < 64; ++block) {
        for (int byte = 0; byte < 4096; ++byte) {
            // Random bytes, but never a line end or separator, so that the
            // known places below are the only usable lines.
            char c = char(random.bounded(256));
            content += (c == '\n' || c == ';') ? '\0' : c;
        }
        content += "\nplace" + QByteArray::number(block) + ";2009.06.03;1,2\n";
        expected.append(QStringLiteral("place%1").arg(block));
    }
    TestTree tree;
    QVERIFY(tree.writeFile("scan/location.info", content));
    const GeofoldRun run = runOn(tree.filePath("scan"), tree.path());
    QVERIFY(run.finished);
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(markerTitles(tree.path()), expected);
}

void TestHostileTrees::namesThatAreNotUtf8()
{
    // Latin-1 bytes, which are no UTF-8: a folder, and a picture and a location file inside it.
    TestTree tree{"scan/a/location.info << Before;2009.06.03;1,1\n", "scan/caf\xe9/\xe9t\xe9.jpg",
                  "scan/caf\xe9/location.info << Caf\xe9;2009.06.03;3,3\n",
                  "scan/z/location.info << After;2009.06.03;2,2\n"};
    QVERIFY(tree.isValid());
    const QString scan = tree.filePath("scan");
    const GeofoldRun run = runGeofold({"-d=0", scan}, tree.path());
    QVERIFY(run.finished);
    QCOMPARE(run.exitCode, 0);
    // Such a name could not be opened again from its text, nor linked to:
    // the folder is left out whole, without even a line of its own.
    QCOMPARE(run.standardOutput, ("START SCANNING:" + scan + "\n\t" + scan + "/a\n\t\tREAD:location.info\n\t" + scan
                                  + "/z\n\t\tREAD:location.info\nDONE.\n")
                                     .toUtf8());
    QCOMPARE(run.standardError, QByteArray());
    QCOMPARE(markerTitles(tree.path()), (QStringList{"Before", "After"}));
}

void TestHostileTrees::foldersVanishDuringWalk()
{
    // A second process removes the tree from its far end while geofold walks
    // it from the near one, so that they meet somewhere in the middle; each
    // attempt must end cleanly, and at least one must have met the removal.
    constexpr int folders = 1500;
    int overlapping = 0;
    for (int attempt = 0; attempt < 5 && overlapping == 0; ++attempt) {
        TestTree tree;
        for (int folder = 0; folder < folders; ++folder) {
            const QString name = QStringLiteral("scan/f%1/g").arg(folder, 4, 10, QLatin1Char('0'));
            QVERIFY(tree.writeFile(name + QStringLiteral("/location.info"), place("p", folder)));
            for (int picture = 0; picture < 10; ++picture)
                QVERIFY(tree.writeFile(name + QStringLiteral("/img%1.jpg").arg(picture), QByteArray()));
        }
        QProcess remover;
        remover.setWorkingDirectory(tree.filePath("scan"));
        remover.start(QStringLiteral("sh"), {QStringLiteral("-c"), QStringLiteral("ls -r | xargs rm -rf")});
        QVERIFY(remover.waitForStarted());
        const GeofoldRun run = runGeofold({"-d=0", "-q", tree.filePath("scan")}, tree.path());
        remover.waitForFinished();
        QVERIFY(run.finished);
        QCOMPARE(run.exitCode, 0);
        const LoadedMarkers loaded = loadMarkers(tree.filePath("locs.js"));
        QVERIFY2(loaded.loaded, qPrintable(loaded.error));
        const qsizetype read = loaded.markers.size();
        qInfo() << "attempt" << attempt << "read" << read << "of" << folders << "places while the tree vanished";
        if (read > 0 && read < folders)
            ++overlapping;
    }
    QVERIFY2(overlapping > 0, "the removal never overlapped the walk");
}

QTEST_GUILESS_MAIN(TestHostileTrees)
#include "tst_hostile_trees.moc"
