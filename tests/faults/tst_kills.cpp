// The programs killed with SIGKILL at many moments of a real run: at moments
// spread over the run, and at each of its renames and links, the steps of
// a file's replacement, where strace delivers the signal. After every kill
// each file is the one from before the run or the one a whole run writes,
// byte for byte; whatever else the kill left, the next run removes; and
// that run ends as a whole run does.

#include "fault_trees.h"
#include "picture_maker.h"
#include "published_site.h"
#include "places_process.h"
#include "support/folder_snapshot.h"
#include "support/geofold_process.h"
#include "support/test_tree.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>
#include <QThread>

#include <algorithm>
#include <cmath>
#include <functional>

namespace {

// What a kill may leave: each entry of the run's two ends as one of them.
// Entries of neither end are listed for the next run to remove.
QStringList tornEntries(const Snapshot &killed, const Snapshot &before, const Snapshot &after, QStringList &strays)
{
    QStringList torn;
    for (auto entry = killed.begin(); entry != killed.end(); ++entry) {
        const auto old = before.find(entry.key());
        const auto whole = after.find(entry.key());
        if (old == before.end() && whole == after.end())
            strays << entry.key();
        else if ((old == before.end() || *old != entry.value()) && (whole == after.end() || *whole != entry.value()))
            torn << entry.key();
    }
    return torn;
}

// One program's run on a tree: how to start it, and the tree it starts on.
struct KilledRun {
    QString program;
    QStringList arguments;
    QString workingFolder;
};

enum class KillMoment { AfterDelay, AtSystemCall };

struct Kill {
    KillMoment moment = KillMoment::AfterDelay;
    qint64 delayMicroseconds = 0; // after the start, for AfterDelay
    QString systemCall;           // for AtSystemCall: on the entry of its nth call
    int nth = 0;
};

// Runs to the end, or until the kill; true when the kill ended it.
bool runUntilKilled(const KilledRun &run, const Kill &kill)
{
    QProcess process;
    process.setWorkingDirectory(run.workingFolder);
    process.setProcessEnvironment(kill.moment == KillMoment::AtSystemCall ? tracedEnvironment() : testEnvironment());
    if (kill.moment == KillMoment::AtSystemCall) {
        const QString inject = QStringLiteral("inject=%1:signal=KILL:when=%2").arg(kill.systemCall).arg(kill.nth);
        process.start(QStringLiteral("strace"), QStringList{QStringLiteral("-f"), QStringLiteral("-qq"),
                                                            QStringLiteral("-o"), QStringLiteral("/dev/null"),
                                                            QStringLiteral("-e"), QStringLiteral("trace=") + kill.systemCall,
                                                            QStringLiteral("-e"), inject, run.program}
                                                    + run.arguments);
        process.waitForFinished(120000);
        // strace reports the tracee's death by signal as its own.
        return process.exitStatus() == QProcess::CrashExit || process.exitCode() == 128 + 9;
    }
    process.start(run.program, run.arguments);
    if (!process.waitForStarted(10000))
        return false;
    QThread::usleep(kill.delayMicroseconds);
    const bool stillRunning = process.state() == QProcess::Running;
    process.kill();
    process.waitForFinished(60000);
    return stillRunning && process.exitStatus() == QProcess::CrashExit;
}

bool runWhole(const KilledRun &run, qint64 *microseconds = nullptr)
{
    QElapsedTimer timer;
    timer.start();
    const ProgramRun result = runProgram(run.program, run.arguments, run.workingFolder, testEnvironment(), {});
    if (microseconds != nullptr)
        *microseconds = timer.nsecsElapsed() / 1000;
    if (!result.finished || result.exitCode != 0)
        qWarning("%s ended with %d: %s", qPrintable(run.program), result.exitCode, result.standardError.constData());
    return result.finished && result.exitCode == 0;
}

// How many times a whole run enters `systemCall`, counted by strace.
int systemCallCount(const KilledRun &run, const QString &systemCall)
{
    QProcess process;
    process.setWorkingDirectory(run.workingFolder);
    process.setProcessEnvironment(tracedEnvironment());
    process.start(QStringLiteral("strace"), QStringList{QStringLiteral("-f"), QStringLiteral("-c"), QStringLiteral("-qq"),
                                                        QStringLiteral("-U"), QStringLiteral("calls,name"),
                                                        QStringLiteral("-e"), QStringLiteral("trace=") + systemCall,
                                                        run.program}
                                                + run.arguments);
    process.waitForFinished(120000);
    const QStringList lines = QString::fromUtf8(process.readAllStandardError()).split(QLatin1Char('\n'));
    int calls = 0;
    for (const QString &line : lines) {
        const QStringList fields = line.simplified().split(QLatin1Char(' '));
        if (fields.size() == 2 && fields[1] == systemCall)
            calls += fields[0].toInt();
    }
    return calls;
}

// The calls by which a file takes its place; the kills at each of them.
const QStringList replacementCalls{QStringLiteral("rename"), QStringLiteral("renameat"), QStringLiteral("renameat2"),
                                   QStringLiteral("linkat"), QStringLiteral("fdatasync"), QStringLiteral("fsync")};

constexpr int spreadKills = 50;
// A kill too late to catch the run is tried again, a little earlier, up to
// this many times the kills wanted.
constexpr int spreadAttempts = 4;

}

class TestKills : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void killedRunLeavesOldOrNew_data();
    void killedRunLeavesOldOrNew();
    void killedPublishLeavesOldOrNewSite();

private:
    QTemporaryDir tools;
    QString basePicture;
    QString pictureToolMissing;
};

void TestKills::initTestCase()
{
    if (QStandardPaths::findExecutable(QStringLiteral("strace")).isEmpty())
        QSKIP("strace is not installed (tools/run-tests installs it)");
    pictureToolMissing = missingPictureTool();
    if (!pictureToolMissing.isEmpty())
        return;
    basePicture = tools.filePath(QStringLiteral("base.jpg"));
    QString error;
    QVERIFY2(makePlainPicture(basePicture, error), qPrintable(error));
}

void TestKills::killedRunLeavesOldOrNew_data()
{
    QTest::addColumn<QString>("program");
    QTest::newRow("geofold") << QStringLiteral("geofold");
    QTest::newRow("import") << QStringLiteral("import");
}

void TestKills::killedRunLeavesOldOrNew()
{
    QFETCH(QString, program);
    QTemporaryDir work;
    const QString root = work.filePath(QStringLiteral("root"));
    QVERIFY(QDir().mkpath(root + QStringLiteral("/map")));
    KilledRun run;
    if (program == QLatin1String("geofold")) {
        // Folders of many places, so that a run lasts long enough to be
        // caught at many moments; an earlier map stands beside them.
        QVERIFY(makePlaceTree(root + QStringLiteral("/photos"), 60, 200));
        QFile earlier(root + QStringLiteral("/map/locs.js"));
        QVERIFY(earlier.open(QIODevice::WriteOnly) && earlier.write("var mymarkers = [\n];\n") > 0);
        run = {geofoldBinary(), {root + QStringLiteral("/photos"), QStringLiteral("-q")}, root + QStringLiteral("/map")};
    } else {
        if (!pictureToolMissing.isEmpty())
            QSKIP(qPrintable(pictureToolMissing + QStringLiteral(" is not installed (tools/run-tests installs it)")));
        QVERIFY(makeImportTree(root, basePicture));
        run = {placesBinary(), {QStringLiteral("import"), root + QStringLiteral("/photos")}, root};
    }

    const Snapshot before = snapshot(root);
    qint64 wholeMicroseconds = 0;
    QVERIFY(runWhole(run, &wholeMicroseconds));
    const Snapshot after = snapshot(root);
    QVERIFY2(after != before, "a whole run changed nothing, so no kill could tear anything");

    QList<Kill> kills;
    for (const QString &call : replacementCalls) {
        QVERIFY(restore(root, before));
        const int calls = systemCallCount(run, call);
        for (int nth = 1; nth <= calls; ++nth)
            kills.append({KillMoment::AtSystemCall, 0, call, nth});
    }

    int killedAtCalls = 0;
    int killedInRun = 0;
    int attempts = 0;
    const auto check = [&](const Kill &kill) -> bool {
        if (!restore(root, before))
            return false;
        const bool killed = runUntilKilled(run, kill);
        const QString moment = kill.moment == KillMoment::AtSystemCall
                                   ? QStringLiteral("%1 #%2").arg(kill.systemCall).arg(kill.nth)
                                   : QStringLiteral("%1 us").arg(kill.delayMicroseconds);
        QStringList strays;
        const QStringList torn = tornEntries(snapshot(root), before, after, strays);
        if (!torn.isEmpty()) {
            qWarning("killed at %s: torn: %s", qPrintable(moment), qPrintable(torn.join(QStringLiteral(", "))));
            return false;
        }
        if (!runWhole(run)) {
            qWarning("killed at %s: the next run failed", qPrintable(moment));
            return false;
        }
        const QStringList left = differences(snapshot(root), after);
        if (!left.isEmpty()) {
            qWarning("killed at %s: after the next run, not as a whole run leaves it: %s (left by the kill: %s)",
                     qPrintable(moment), qPrintable(left.join(QStringLiteral(", "))),
                     qPrintable(strays.join(QStringLiteral(", "))));
            return false;
        }
        if (killed)
            ++(kill.moment == KillMoment::AtSystemCall ? killedAtCalls : killedInRun);
        return true;
    };
    // Moments spread evenly over a whole run's length, the last ones close
    // to its end, where the map or the files take their place.
    double reach = 1.0;
    while (killedInRun < spreadKills && attempts < spreadKills * spreadAttempts) {
        const int step = attempts % spreadKills;
        if (step == 0 && attempts > 0)
            reach *= 0.7; // the runs under the kill were faster than the timed one
        const qint64 delay = qint64(reach * double(wholeMicroseconds) * (step + 0.5) / spreadKills);
        QVERIFY(check({KillMoment::AfterDelay, delay, {}, 0}));
        ++attempts;
    }
    for (const Kill &kill : kills)
        QVERIFY(check(kill));
    qInfo("%s: %d kills at the replacing calls, %d at moments spread over a run of %lld us (%d tries)",
          qPrintable(program), killedAtCalls, killedInRun, wholeMicroseconds, attempts);
    QVERIFY2(killedAtCalls > 0, "no kill at a replacing call caught the run");
    QVERIFY2(killedInRun >= spreadKills, "too few kills caught the run while it ran");
}

// A site published again and killed: a visitor finds the old site or the
// new one whole, and the next publish leaves the new one and the version
// before it, and nothing else. The site starts with two versions, so that
// the killed publish also removes the older one, and is killed inside that
// removal too.
void TestKills::killedPublishLeavesOldOrNewSite()
{
    QTemporaryDir work;
    const QString photos = work.filePath(QStringLiteral("photos"));
    const QString site = work.filePath(QStringLiteral("site"));
    QVERIFY(makePlaceTree(photos, 10, 50));
    const KilledRun run{placesBinary(), {QStringLiteral("publish"), photos, site}, work.path()};
    QVERIFY(runWhole(run));
    QVERIFY(runWhole(run));
    QCOMPARE(versionFolders(site).size(), 2);
    const Snapshot oldSite = visibleSite(site);
    const Snapshot earlier = snapshot(site);
    QFile added(photos + QStringLiteral("/new/location.info"));
    QVERIFY(QDir().mkpath(QFileInfo(added).path()) && added.open(QIODevice::WriteOnly)
            && added.write("Added later;2020.01.01;10.5,20.5\n") > 0);
    added.close();
    qint64 wholeMicroseconds = 0;
    QVERIFY(runWhole(run, &wholeMicroseconds));
    const Snapshot newSite = visibleSite(site);
    QVERIFY(!oldSite.isEmpty() && oldSite != newSite);

    // Whether the kill caught the run; a fault fails the test.
    const auto killAndCheck = [&](const Kill &kill, bool &killed) {
        QVERIFY(restore(site, earlier));
        killed = runUntilKilled(run, kill);
        const Snapshot seen = visibleSite(site);
        QVERIFY2(seen == oldSite || seen == newSite,
                 qPrintable(QStringLiteral("publish killed: the site is neither the old one nor the new one: ")
                            + differences(seen, newSite).join(QStringLiteral(", "))));
        QVERIFY(runWhole(run));
        QCOMPARE(visibleSite(site), newSite);
        // The new version, the one before it, and nothing the kill left.
        QCOMPARE(versionFolders(site).size(), 2);
        const QStringList top = QDir(site).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
        QVERIFY2(top.filter(QStringLiteral(".geofold-new")).isEmpty(), qPrintable(top.join(QStringLiteral(", "))));
    };
    int killedInRun = 0;
    for (int attempt = 0; attempt < spreadKills * spreadAttempts && killedInRun < spreadKills; ++attempt) {
        const qint64 delay = qint64(double(wholeMicroseconds) * ((attempt % spreadKills) + 0.5) / spreadKills
                                    * std::pow(0.7, attempt / spreadKills));
        bool killed = false;
        killAndCheck({KillMoment::AfterDelay, delay, {}, 0}, killed);
        if (QTest::currentTestFailed())
            return;
        killedInRun += killed ? 1 : 0;
    }
    int killedAtCalls = 0;
    for (const QString &call : replacementCalls) {
        QVERIFY(restore(site, earlier));
        const int calls = systemCallCount(run, call);
        for (int nth = 1; nth <= calls; ++nth) {
            bool killed = false;
            killAndCheck({KillMoment::AtSystemCall, 0, call, nth}, killed);
            if (QTest::currentTestFailed())
                return;
            killedAtCalls += killed ? 1 : 0;
        }
    }
    // The old version goes entry by entry, each an unlinkat: killed at its
    // first, in its middle and at its last, a part of it stays behind for
    // the next publish to remove.
    QVERIFY(restore(site, earlier));
    const int removals = systemCallCount(run, QStringLiteral("unlinkat"));
    QVERIFY2(removals > 2, "the publish removed no old version");
    int killedInRemoval = 0;
    for (const int nth : {1, removals / 2, removals}) {
        bool killed = false;
        killAndCheck({KillMoment::AtSystemCall, 0, QStringLiteral("unlinkat"), nth}, killed);
        if (QTest::currentTestFailed())
            return;
        killedInRemoval += killed ? 1 : 0;
    }
    qInfo("publish: %d kills at the replacing calls, %d in the old version's removal, %d at moments spread over a run "
          "of %lld us",
          killedAtCalls, killedInRemoval, killedInRun, wholeMicroseconds);
    QVERIFY(killedInRun >= spreadKills);
    QVERIFY(killedAtCalls > 0);
    QCOMPARE(killedInRemoval, 3);
}

QTEST_GUILESS_MAIN(TestKills)
#include "tst_kills.moc"
