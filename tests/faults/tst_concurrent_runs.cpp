// Runs that meet: two geofold runs in one folder, two imports over one tree,
// and a person editing a location file while import adds to it. Each race
// runs many rounds, since one that passes once proves little; where the
// moment matters, strace holds import at the lock it takes before it
// replaces a file, and the edit comes while it waits there.

#include "fault_trees.h"
#include "picture_maker.h"
#include "places_process.h"
#include "published_site.h"
#include "support/folder_snapshot.h"
#include "support/geofold_process.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>
#include <QThread>

#include <cstdio>

namespace {

constexpr int geofoldRounds = 40;
constexpr int importRounds = 25;
constexpr int editRounds = 10;
constexpr int publishRounds = 15;

void startIn(QProcess &process, const QString &folder, const QString &program, const QStringList &arguments,
             const QProcessEnvironment &environment = testEnvironment())
{
    process.setWorkingDirectory(folder);
    process.setProcessEnvironment(environment);
    process.start(program, arguments);
}

bool endedWell(QProcess &process)
{
    return process.waitForFinished(120000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArrayLiteral("<missing>");
}

// How a person's editor saves: in place, or a new file renamed over it.
bool edit(const QString &path, const QByteArray &bytes, bool inPlace)
{
    if (inPlace) {
        QFile file(path);
        return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
    }
    const QString saved = path + QStringLiteral("~");
    QFile file(saved);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.flush()
           && std::rename(QFile::encodeName(saved).constData(), QFile::encodeName(path).constData()) == 0;
}

// Waits until the strace log holds `count` entries into flock: the run is
// held in the count-th one then, before it looks at the file again.
bool waitForLockEntries(const QString &log, int count, QProcess &run)
{
    if (!run.waitForStarted(10000))
        return false;
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < 60000 && run.state() == QProcess::Running) {
        if (fileBytes(log).count("flock(") >= count)
            return true;
        QThread::msleep(2);
    }
    return false;
}

}

class TestConcurrentRuns : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void twoGeofoldRunsLeaveOneWholeMap();
    void twoImportsAddEachLineOnce();
    void twoPublishesLeaveOneWholeSite();
    void editDuringImport_data();
    void editDuringImport();

private:
    QTemporaryDir tools;
    QString basePicture;
};

void TestConcurrentRuns::initTestCase()
{
    const BasePicture base = makeBasePicture(tools.path());
    if (!base.skipReason.isEmpty())
        QSKIP(qPrintable(base.skipReason));
    QVERIFY2(!base.path.isEmpty(), qPrintable(base.error));
    basePicture = base.path;
}

void TestConcurrentRuns::twoGeofoldRunsLeaveOneWholeMap()
{
    QTemporaryDir work;
    const QString photos = work.filePath(QStringLiteral("photos"));
    const QString map = work.filePath(QStringLiteral("map"));
    QVERIFY(makePlaceTree(photos, 40, 100));
    QVERIFY(QDir().mkpath(map));
    const GeofoldRun alone = runGeofold({photos, QStringLiteral("-q")}, map);
    QVERIFY(alone.scriptWritten);

    for (int round = 0; round < geofoldRounds; ++round) {
        QVERIFY(QFile::remove(map + QStringLiteral("/locs.js")) || round == 0);
        QProcess first;
        QProcess second;
        startIn(first, map, geofoldBinary(), {photos, QStringLiteral("-q")});
        startIn(second, map, geofoldBinary(), {photos, QStringLiteral("-q")});
        QVERIFY(endedWell(first) && endedWell(second));
        QCOMPARE(QDir(map).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList{"locs.js"});
        QVERIFY2(fileBytes(map + QStringLiteral("/locs.js")) == alone.script, qPrintable(QString::number(round)));
    }
}

// One import adds a line a picture, the other one a line a cluster: run one
// after the other, the second adds to what the first wrote. Run at once,
// each folder must end as it ends in one of the two orders, never with
// one run's lines lost under the other's.
void TestConcurrentRuns::twoImportsAddEachLineOnce()
{
    QTemporaryDir work;
    const QString root = work.filePath(QStringLiteral("root"));
    QVERIFY(makeImportTree(root, basePicture));
    const QString photos = root + QStringLiteral("/photos");
    const QStringList eachPicture{QStringLiteral("import"), QStringLiteral("--each-picture"), photos};
    const QStringList clusters{QStringLiteral("import"), photos};
    const Snapshot before = snapshot(root);

    QList<Snapshot> serial;
    for (const auto &order : {QList<QStringList>{eachPicture, clusters}, QList<QStringList>{clusters, eachPicture}}) {
        QVERIFY(restore(root, before));
        for (const QStringList &arguments : order)
            QCOMPARE(runPlaces(arguments, root).exitCode, 0);
        serial << snapshot(root);
    }
    QVERIFY(serial[0] != serial[1]);

    for (int round = 0; round < importRounds; ++round) {
        QVERIFY(restore(root, before));
        QProcess first;
        QProcess second;
        startIn(first, root, placesBinary(), round % 2 == 0 ? eachPicture : clusters);
        startIn(second, root, placesBinary(), round % 2 == 0 ? clusters : eachPicture);
        QVERIFY(endedWell(first) && endedWell(second));
        const Snapshot after = snapshot(root);
        QCOMPARE(after.keys(), serial[0].keys());
        for (auto entry = after.begin(); entry != after.end(); ++entry) {
            if (entry.value() != serial[0].value(entry.key()) && entry.value() != serial[1].value(entry.key()))
                QFAIL(qPrintable(QStringLiteral("round %1: %2 ends as neither order leaves it:\n%3")
                                     .arg(round).arg(entry.key(), QString::fromUtf8(entry.value()))));
        }
    }
}

// Two publishes into one site at once: one after the other, whichever
// first, each whole; the site ends as a publish of the tree leaves it, with
// the version before it, and nothing half written.
void TestConcurrentRuns::twoPublishesLeaveOneWholeSite()
{
    QTemporaryDir work;
    const QString photos = work.filePath(QStringLiteral("photos"));
    const QString site = work.filePath(QStringLiteral("site"));
    QVERIFY(makePlaceTree(photos, 20, 50));
    const QStringList publish{QStringLiteral("publish"), photos, site};
    QCOMPARE(runPlaces(publish, work.path()).exitCode, 0);
    const Snapshot whole = visibleSite(site);
    QVERIFY(!whole.isEmpty());
    for (int round = 0; round < publishRounds; ++round) {
        QProcess first;
        QProcess second;
        startIn(first, work.path(), placesBinary(), publish);
        startIn(second, work.path(), placesBinary(), publish);
        QVERIFY(first.waitForFinished(120000) && second.waitForFinished(120000));
        QVERIFY2(first.exitCode() == 0 && second.exitCode() == 0,
                 qPrintable(QString::fromUtf8(first.readAllStandardError() + second.readAllStandardError())));
        QVERIFY2(visibleSite(site) == whole, qPrintable(QString::number(round)));
        QCOMPARE(versionFolders(site).size(), 2);
    }
}

void TestConcurrentRuns::editDuringImport_data()
{
    QTest::addColumn<int>("edits");
    QTest::addColumn<bool>("inPlace");
    QTest::newRow("an edit saved in place is kept") << 1 << true;
    QTest::newRow("an edit saved as a new file is kept") << 1 << false;
    QTest::newRow("edited again: the folder is named and left as edited") << 2 << false;
}

void TestConcurrentRuns::editDuringImport()
{
    QFETCH(int, edits);
    QFETCH(bool, inPlace);
    if (QStandardPaths::findExecutable(QStringLiteral("strace")).isEmpty())
        QSKIP("strace is not installed (tools/run-tests installs it)");
    QTemporaryDir work;
    const QString root = work.filePath(QStringLiteral("root"));
    QVERIFY(makeImportTree(root, basePicture));
    const QString file = root + QStringLiteral("/photos/trip-0/location.info");
    const Snapshot before = snapshot(root);
    const QByteArray hand = fileBytes(file);

    for (int round = 0; round < editRounds; ++round) {
        QVERIFY(restore(root, before));
        const QString log = work.filePath(QStringLiteral("strace-%1.log").arg(round));
        QProcess run;
        startIn(run, root, QStringLiteral("strace"),
                {QStringLiteral("-f"), QStringLiteral("-qq"), QStringLiteral("-o"), log, QStringLiteral("-e"),
                 QStringLiteral("trace=flock"), QStringLiteral("-e"),
                 QStringLiteral("inject=flock:delay_enter=150000:when=1..2"), placesBinary(), QStringLiteral("import"),
                 root + QStringLiteral("/photos")},
                tracedEnvironment());
        // trip-0 is the first folder with a file to add to: its first lock
        // comes first, and a second one after import finds it changed.
        QByteArray edited = hand;
        for (int editNumber = 1; editNumber <= edits; ++editNumber) {
            QVERIFY2(waitForLockEntries(log, editNumber, run), qPrintable(fileBytes(log)));
            edited += QStringLiteral("Edited %1;2002.02.02;3.5,4.5\n").arg(editNumber).toUtf8();
            QVERIFY(edit(file, edited, inPlace));
        }
        QVERIFY(run.waitForFinished(120000));
        const QByteArray errors = run.readAllStandardError();
        const QByteArray now = fileBytes(file);
        if (edits == 1) {
            QVERIFY2(run.exitCode() == 0, errors.constData());
            // The edit stands, import's lines after it, each once.
            QVERIFY2(now.startsWith(edited) && now.size() > edited.size(), now.constData());
            QCOMPARE(now.count("IMG_"), 1);
        } else {
            QCOMPARE(run.exitCode(), 1);
            QCOMPARE(now, edited);
            QVERIFY2(errors.contains("trip-0/location.info' changed while import added to it"), errors.constData());
        }
    }
}

QTEST_GUILESS_MAIN(TestConcurrentRuns)
#include "tst_concurrent_runs.moc"
