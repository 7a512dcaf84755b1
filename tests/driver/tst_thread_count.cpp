// The same trees written by geofold on one processor, on two and on all of
// them: on one the groups are melded whole and then written; on more the
// location files are read on several threads, the groups are written while
// the melding still forms later ones, and the entries are built by as many
// threads as there are processors. The map must not change by a byte. The
// trees are large enough for many batches of entries, many files read
// ahead at once and groups too large for one batch, and hold hostile
// titles, infinite and NaN coordinates and a link cycle. Most lists are
// small, read on the walk's own thread; the archive's are above the size
// from which the walk hands a file to the reading pool.

#include "support/geofold_process.h"
#include "support/test_tree.h"

#include <QFileInfo>
#include <QStandardPaths>
#include <QTest>
#include <QThread>

namespace {

const QStringList titles{
    QStringLiteral("Fisherman's <hut> & \"co\""), QStringLiteral("back\\slash"), QStringLiteral("sep\u2028\u2029"),
    QStringLiteral("</a><img src=x onerror=alert(1)>"), QStringLiteral("Camp %1 ☃ 😀"), QStringLiteral("plain")};

constexpr int smallFolders = 160;
constexpr int placesASmallFolder = 40;
constexpr int archiveFolders = 24;
constexpr int placesAnArchiveFolder = 400;
// The walk reads a file of this size or more on the pool.
constexpr qint64 readAheadSize = 16 * 1024;

// The lines of the places numbered from `first`, near a few centres, so that
// some thresholds meld few and others meld thousands, with dates out of
// order inside every group.
QByteArray placeLines(int first, int count, int folder)
{
    QByteArray lines;
    for (int index = first; index < first + count; ++index) {
        const double latitude = 47.0 + (index % 7) * 0.004 + (folder % 5) * 3.0;
        const double longitude = 19.0 + (index % 11) * 0.003 - (folder % 3) * 40.0;
        const QString title = titles[index % titles.size()] + QString::number(index);
        lines += title.toUtf8() + ';' + QByteArray::number(1990 + index % 30) + '.'
                 + QByteArray::number(10 + index % 3) + '.' + QByteArray::number(10 + index % 19) + ';'
                 + QByteArray::number(latitude, 'f', 6) + ',' + QByteArray::number(longitude, 'f', 6)
                 + (index % 4 == 0 ? ";pic'" + QByteArray::number(index) + ".jpg" : QByteArray()) + '\n';
    }
    return lines;
}

void addFolder(TestTree &tree, const QString &name, const QByteArray &lines)
{
    tree.add(qPrintable(name + QStringLiteral("/location.info << ") + QString::fromUtf8(lines)));
    tree.add(qPrintable(name + QStringLiteral("/a.jpg")));
}

void makeTree(TestTree &tree)
{
    for (int folder = 0; folder < smallFolders; ++folder) {
        QByteArray lines = placeLines(folder * placesASmallFolder, placesASmallFolder, folder);
        // Copies of an infinite place meld with each other only, across
        // folders; a NaN place melds with nothing.
        if (folder % 20 == 7)
            lines += "far off;2001.02.03;inf,19.0\nfar off again;2000.02.03;inf,19.0\nnowhere;1999.01.01;nan,nan\n";
        addFolder(tree, QStringLiteral("photos/trip \"%1\" <&>/day %2").arg(folder / 10).arg(folder), lines);
    }
    // Between the small ones in walk order, so that readings on the pool and
    // on the walk's thread take turns.
    const int firstArchived = smallFolders * placesASmallFolder;
    for (int folder = 0; folder < archiveFolders; ++folder)
        addFolder(tree, QStringLiteral("photos/trip \"%1\" <&>/roll %2").arg(folder % 16).arg(folder),
                  placeLines(firstArchived + folder * placesAnArchiveFolder, placesAnArchiveFolder, folder));
    // A cycle, listed but not entered, and a folder reached a second time.
    tree.add("photos/trip \"3\" <&>/back -> ..");
    tree.add("photos/zz again -> trip \"3\" <&>/day 30");
}

}

class TestThreadCount : public QObject {
    Q_OBJECT
private slots:
    void sameMapOnOneTwoAndAllProcessors_data();
    void sameMapOnOneTwoAndAllProcessors();
};

void TestThreadCount::sameMapOnOneTwoAndAllProcessors_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::newRow("defaults") << QStringList{};
    QTest::newRow("relative links") << QStringList{"-r"};
    QTest::newRow("no file:// prefix") << QStringList{"-w"};
    QTest::newRow("relative, no prefix") << QStringList{"-r", "-w"};
    QTest::newRow("nothing melds") << QStringList{"-d=0"};
    QTest::newRow("half a kilometre") << QStringList{"-d=0.5"};
    QTest::newRow("groups of thousands") << QStringList{"-d=20000"};
}

void TestThreadCount::sameMapOnOneTwoAndAllProcessors()
{
    QFETCH(QStringList, options);
    if (QStandardPaths::findExecutable(QStringLiteral("taskset")).isEmpty())
        QSKIP("taskset (util-linux) is not installed");
    if (QThread::idealThreadCount() < 2)
        QSKIP("one processor only: there is nothing to compare");

    TestTree tree;
    makeTree(tree);
    QVERIFY(tree.isValid());
    for (int folder = 0; folder < archiveFolders; ++folder)
        QVERIFY(QFileInfo(tree.filePath(QStringLiteral("photos/trip \"%1\" <&>/roll %2/location.info")
                                            .arg(folder % 16)
                                            .arg(folder)))
                    .size()
                >= readAheadSize);
    const QStringList arguments = options + QStringList{"-q", "photos"};
    const GeofoldRun many = runGeofold(arguments, tree.path());
    QVERIFY(many.finished);
    QCOMPARE(many.exitCode, 0);
    const GeofoldRun one = runGeofold(arguments, tree.path(), testEnvironment(), {"taskset", "-c", "0"});
    QVERIFY(one.finished);
    QCOMPARE(one.exitCode, 0);
    const GeofoldRun two = runGeofold(arguments, tree.path(), testEnvironment(), {"taskset", "-c", "0,1"});
    QVERIFY(two.finished);
    QCOMPARE(two.exitCode, 0);
    // 160 folders of 40 places and 8 of 3 more, the archive's 24 of 400, and
    // the 40 of day 30 again through the link.
    QCOMPARE(many.script.count("class=\"maplabel\""),
             qsizetype(smallFolders * placesASmallFolder + 8 * 3 + archiveFolders * placesAnArchiveFolder
                       + placesASmallFolder));
    QVERIFY2(many.script == one.script, "the map written on all processors differs from the one written on one");
    QVERIFY2(two.script == one.script, "the map written on two processors differs from the one written on one");
}

QTEST_GUILESS_MAIN(TestThreadCount)
#include "tst_thread_count.moc"
