// The same trees written by geofold on one processor, on two and on all of
// them: on one the groups are melded whole and then written; on more the
// location files are read on several threads, the groups are written while
// the melding still forms later ones, and the entries are built by as many
// threads as there are processors. The map must not change by a byte. The
// trees are large enough for many batches of entries, many files read
// ahead at once and groups too large for one batch, and hold hostile
// titles, infinite and NaN coordinates and a link cycle.

#include "support/geofold_process.h"
#include "support/test_tree.h"

#include <QStandardPaths>
#include <QTest>
#include <QThread>

namespace {

const QStringList titles{
    QStringLiteral("Fisherman's <hut> & \"co\""), QStringLiteral("back\\slash"), QStringLiteral("sep\u2028\u2029"),
    QStringLiteral("</a><img src=x onerror=alert(1)>"), QStringLiteral("Camp %1 ☃ 😀"), QStringLiteral("plain")};

// Folders of places near a few centres, so that some thresholds meld few and
// others meld thousands, with dates out of order inside every group.
void makeTree(TestTree &tree)
{
    for (int folder = 0; folder < 160; ++folder) {
        QByteArray lines;
        for (int place = 0; place < 40; ++place) {
            const int index = folder * 40 + place;
            const double latitude = 47.0 + (index % 7) * 0.004 + (folder % 5) * 3.0;
            const double longitude = 19.0 + (index % 11) * 0.003 - (folder % 3) * 40.0;
            const QString title = titles[index % titles.size()] + QString::number(index);
            lines += title.toUtf8() + ';' + QByteArray::number(1990 + index % 30) + '.'
                     + QByteArray::number(10 + index % 3) + '.' + QByteArray::number(10 + index % 19) + ';'
                     + QByteArray::number(latitude, 'f', 6) + ',' + QByteArray::number(longitude, 'f', 6)
                     + (index % 4 == 0 ? ";pic'" + QByteArray::number(index) + ".jpg" : QByteArray()) + '\n';
        }
        // Copies of an infinite place meld with each other only, across
        // folders; a NaN place melds with nothing.
        if (folder % 20 == 7)
            lines += "far off;2001.02.03;inf,19.0\nfar off again;2000.02.03;inf,19.0\nnowhere;1999.01.01;nan,nan\n";
        const QString name = QStringLiteral("photos/trip \"%1\" <&>/day %2").arg(folder / 10).arg(folder);
        tree.add(qPrintable(name + QStringLiteral("/location.info << ") + QString::fromUtf8(lines)));
        tree.add(qPrintable(name + QStringLiteral("/a.jpg")));
    }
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
    // 160 folders of 40 places and 8 of 3 more, and the 40 of day 30 again
    // through the link.
    QCOMPARE(many.script.count("class=\"maplabel\""), qsizetype(160 * 40 + 8 * 3 + 40));
    QVERIFY2(many.script == one.script, "the map written on all processors differs from the one written on one");
    QVERIFY2(two.script == one.script, "the map written on two processors differs from the one written on one");
}

QTEST_GUILESS_MAIN(TestThreadCount)
#include "tst_thread_count.moc"
