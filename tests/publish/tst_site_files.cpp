// A site published into memory is the site published on the disk: the
// same folders and files with the same bytes, publish after publish, the
// version before the last removed from both. Small sites write on the
// calling thread, larger ones from several threads at once.

#include "files/memory_files.h"
#include "grouping/date_order.h"
#include "grouping/meld.h"
#include "publish/publish_site.h"
#include "records/location_file_reader.h"

#include <QDirIterator>
#include <QFile>
#include <QMap>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Folders map to a null array, files to their bytes (never null); version
// folders are named by their place in `versions`, so that two publishes'
// trees compare.
using SiteTree = QMap<QString, QByteArray>;

QString namedVersions(QString path, const QStringList &versions)
{
    for (qsizetype at = 0; at < versions.size(); ++at)
        path.replace(versions[at], QStringLiteral("data/version%1").arg(at));
    return path;
}

QByteArray namedVersions(const QByteArray &bytes, const QStringList &versions)
{
    if (bytes.isNull())
        return bytes;
    QByteArray named = bytes;
    for (qsizetype at = 0; at < versions.size(); ++at)
        named.replace(versions[at].toUtf8(), QStringLiteral("data/version%1").arg(at).toUtf8());
    return named;
}

SiteTree diskTree(const QString &site, const QStringList &versions)
{
    SiteTree tree;
    QDirIterator entries(site, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (entries.hasNext()) {
        const QString path = entries.next();
        QByteArray bytes;
        if (!entries.fileInfo().isDir()) {
            QFile file(path);
            if (!file.open(QIODevice::ReadOnly))
                qFatal("cannot read %s", qPrintable(path));
            bytes = file.readAll();
            if (bytes.isNull())
                bytes = QByteArray("");
        }
        tree.insert(namedVersions(path.mid(site.size()), versions), namedVersions(bytes, versions));
    }
    return tree;
}

void addMemoryTree(MemoryFiles &files, const QString &site, const QString &folder, const QStringList &versions,
                   SiteTree &tree)
{
    const QStringList folders = files.foldersIn(folder);
    for (const QString &name : files.namesIn(folder)) {
        const QString path = folder + QLatin1Char('/') + name;
        if (folders.contains(name)) {
            tree.insert(namedVersions(path.mid(site.size()), versions), QByteArray());
            addMemoryTree(files, site, path, versions, tree);
        } else {
            // Neither a folder nor a file: left below a folder removed.
            QByteArray bytes = files.readFile(path, -1).value_or("(left over)");
            if (bytes.isNull())
                bytes = QByteArray("");
            tree.insert(namedVersions(path.mid(site.size()), versions), namedVersions(bytes, versions));
        }
    }
}

PlaceGroups groupsOf(const QByteArray &locationFile)
{
    LocationFileReading reading = readLocationBytes(locationFile, QStringLiteral("trip"), QStringLiteral("first.jpg"));
    PlaceGroups groups = singlePlaceGroups(PlaceList(std::move(reading.places)));
    meldGroups(groups, 2.0);
    sortMembersByDate(groups);
    return groups;
}

// `count` places on a grid, some on one spot.
QByteArray gridPlaces(int count, int seed)
{
    QByteArray bytes;
    for (int place = 0; place < count; ++place) {
        const int cell = (place * 7919 + seed) % 4000;
        bytes += QStringLiteral("Place %1;20%2.0%3.1%4;%5,%6;p%1.jpg\n")
                     .arg(place)
                     .arg(10 + place % 10)
                     .arg(1 + place % 9)
                     .arg(place % 10)
                     .arg(46.5 + (cell % 64) * 0.01, 0, 'f', 4)
                     .arg(17.5 + (cell / 64) * 0.02, 0, 'f', 4)
                     .toUtf8();
    }
    return bytes;
}

}

class TestSiteFiles : public QObject {
    Q_OBJECT

private slots:
    void memoryHoldsWhatTheDiskHolds_data();
    void memoryHoldsWhatTheDiskHolds();
};

void TestSiteFiles::memoryHoldsWhatTheDiskHolds_data()
{
    QTest::addColumn<int>("places");
    QTest::addColumn<unsigned>("threads");
    QTest::newRow("none") << 0 << 1u;
    QTest::newRow("a few, one thread") << 12 << 1u;
    QTest::newRow("a few, four threads") << 12 << 4u;
    // Past the size below which labels, search keys and levels are written
    // on the calling thread.
    QTest::newRow("many, four threads") << 3000 << 4u;
}

void TestSiteFiles::memoryHoldsWhatTheDiskHolds()
{
    QFETCH(int, places);
    QFETCH(unsigned, threads);
    QTemporaryDir scratch;
    QVERIFY(scratch.isValid());
    const QString photos = scratch.filePath(QStringLiteral("photos"));
    QVERIFY(QDir().mkpath(photos));
    MemoryFiles memory;
    // Same depth, so that the links from each site to the photos are the same.
    const QString diskSite = scratch.filePath(QStringLiteral("disk"));
    const QString memorySite = scratch.filePath(QStringLiteral("core"));
    QStringList diskVersions;
    QStringList memoryVersions;
    for (int publish = 0; publish < 3; ++publish) {
        // Each publish other places, so that no file is the same by chance.
        const PlaceGroups groups = groupsOf(gridPlaces(places + publish, publish));
        PublishSetting setting;
        setting.directory = photos;
        setting.site = diskSite;
        setting.threads = threads;
        setting.thumbnails = false;
        PublishSummary onDisk;
        QString problem;
        QVERIFY2(publishSite(groups, setting, [](const QString &) {}, onDisk, problem), qPrintable(problem));
        setting.site = memorySite;
        setting.files = &memory;
        PublishSummary inMemory;
        QVERIFY2(publishSite(groups, setting, [](const QString &) {}, inMemory, problem), qPrintable(problem));
        QVERIFY(onDisk.notRemoved.isEmpty() && inMemory.notRemoved.isEmpty());
        QCOMPARE(inMemory.groups, onDisk.groups);
        diskVersions << onDisk.version;
        memoryVersions << inMemory.version;

        const SiteTree disk = diskTree(diskSite, diskVersions);
        SiteTree inCore;
        addMemoryTree(memory, memorySite, memorySite, memoryVersions, inCore);
        // Labels, tiles and dates of each zoom, search: a real site.
        QVERIFY(disk.size() > 8);
        QCOMPARE(inCore.keys(), disk.keys());
        for (auto file = disk.begin(); file != disk.end(); ++file)
            QVERIFY2(inCore.value(file.key()) == file.value(), qPrintable(file.key()));
        // Only the last two versions stand.
        QCOMPARE(memory.foldersIn(memorySite + QStringLiteral("/data")).size(), std::min(publish + 1, 2));
    }
    QVERIFY(!QFileInfo::exists(memorySite));
}

QTEST_GUILESS_MAIN(TestSiteFiles)
#include "tst_site_files.moc"
