// What the walk tells its reporter, run in this process: every folder it
// does not enter with the reason, the files a reporter asked for, and the
// same account from two walks at once as from each walk alone.

#include "support/test_tree.h"
#include "walker/directory_walker.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTest>

#include <cerrno>
#include <cstring>
#include <functional>
#include <latch>
#include <thread>

namespace {

QString skipText(const SkippedFolder &folder)
{
    switch (folder.reason) {
    case FolderSkip::Unreadable:
        return QStringLiteral("unreadable: ") + QString::fromLatin1(std::strerror(folder.error));
    case FolderSkip::OnChain:
        return QStringLiteral("on the chain");
    case FolderSkip::NotAFolderAnyMore:
        return QStringLiteral("not a folder any more: ") + QString::fromLatin1(std::strerror(folder.error));
    }
    return QStringLiteral("unknown reason");
}

// A path as the tests write it: below `root`, "." for the root itself.
QString shownPath(const QString &root, const QString &path)
{
    return path == root ? QStringLiteral(".") : QDir(root).relativeFilePath(path);
}

// Everything the walk told, one line a call, paths below the tree's root.
class RecordingReporter : public WalkReporter {
public:
    explicit RecordingReporter(const QString &root) : root(root) {}

    void enteringFolder(const QString &path) override
    {
        lines.append("entering " + shown(path));
        if (onEntering)
            onEntering(path);
    }
    void folderListed(const ListedFolder &folder) override
    {
        QStringList files;
        for (const QByteArray &name : folder.files)
            files.append(QString::fromUtf8(name));
        lines.append("listed " + shown(folder.path) + " [" + folder.defaultImage + "] " + files.join(','));
    }
    void folderSkipped(const SkippedFolder &folder) override
    {
        lines.append("skipped " + shown(folder.path) + ": " + skipText(folder));
    }
    void readingLocationFile(const ListedFolder &folder, const QByteArray &fileName) override
    {
        lines.append("reading " + shown(folder.path) + '/' + QString::fromLatin1(fileName));
    }

    QStringList lines;
    // Called as a folder is announced, before the walk opens it.
    std::function<void(const QString &path)> onEntering;

private:
    QString shown(const QString &path) const { return shownPath(root, path); }

    QString root;
};

bool isJpeg(QByteArrayView name)
{
    return name.endsWith(".jpg");
}

// A walk's whole account: the reporter's lines and the places, as text.
QStringList account(const QString &root, const WalkOptions &options)
{
    RecordingReporter reporter(root);
    const PlaceList places = scanDirectory(root, options, reporter);
    QStringList lines = reporter.lines;
    for (const StoredPlace &place : places) {
        const LocationRecord record = place.record();
        lines.append("place " + record.title + " | " + shownPath(root, record.link) + " | " + record.image);
    }
    return lines;
}

// Folders whose listings are several times the size of one read of the
// folder's entries, so that a buffer shared by two walks would be written
// by one while the other reads it.
void makeWideTree(TestTree &tree, const QString &root, int folders, char tag)
{
    const QByteArray padding(120, tag);
    for (int folder = 0; folder < folders; ++folder) {
        const QString name = QStringLiteral("%1/f%2").arg(root).arg(folder);
        tree.writeFile(name + "/location.info", "P" + QByteArray::number(folder) + ";2009.06.03;47.5,19.0\n");
        for (int file = 0; file < 600; ++file)
            tree.writeFile(QStringLiteral("%1/%2%3.jpg").arg(name, QString::fromLatin1(padding)).arg(file), {});
        tree.makeFolder(name + "/sub-" + QString::fromLatin1(padding));
    }
}

}

class TestWalkReporter : public QObject {
    Q_OBJECT
private slots:
    void everyFolderNotEnteredIsReported();
    void unreadableRoot();
    void wantedFilesAreListed();
    void readersGiveTheSamePlaces();
    void twoWalksAtOnceAsEachAlone();
};

void TestWalkReporter::everyFolderNotEnteredIsReported()
{
    TestTree tree{"photos/a/location.info << A;2009.06.03;47.5,19.0\n",
                  "photos/a/up -> ..",
                  "photos/a/self -> .",
                  "photos/b/",
                  "photos/c/",
                  "photos/d/location.info << D;2009.06.03;47.5,19.0\n"};
    QVERIFY(tree.isValid());
    const QString root = tree.filePath("photos");
    RecordingReporter reporter(root);
    // Between the listing of photos and the entering of its subfolders, b
    // goes away and c becomes a file.
    reporter.onEntering = [&](const QString &path) {
        if (path == root + "/b")
            QDir(path).removeRecursively();
        if (path == root + "/c") {
            QDir(path).removeRecursively();
            QFile file(path);
            file.open(QIODevice::WriteOnly);
        }
    };
    const PlaceList places = scanDirectory(root, {}, reporter);
    QCOMPARE(reporter.lines, (QStringList{"listed . [] ",
                                          "entering a",
                                          "listed a [] ",
                                          "reading a/location.info",
                                          "entering a/self",
                                          "skipped a/self: on the chain",
                                          "entering a/up",
                                          "skipped a/up: on the chain",
                                          "entering b",
                                          "skipped b: unreadable: " + QString::fromLatin1(std::strerror(ENOENT)),
                                          "entering c",
                                          "skipped c: not a folder any more: "
                                              + QString::fromLatin1(std::strerror(ENOTDIR)),
                                          "entering d",
                                          "listed d [] ",
                                          "reading d/location.info"}));
    QCOMPARE(places.size(), std::size_t(2));
}

void TestWalkReporter::unreadableRoot()
{
    TestTree tree{"file"};
    QVERIFY(tree.isValid());
    for (const QString &root : {tree.filePath("missing"), tree.filePath("file")}) {
        RecordingReporter reporter(tree.path());
        QVERIFY(scanDirectory(root, {}, reporter).empty());
        const int error = root.endsWith("missing") ? ENOENT : ENOTDIR;
        QCOMPARE(reporter.lines, QStringList{"skipped " + QDir(tree.path()).relativeFilePath(root)
                                             + ": unreadable: " + QString::fromLatin1(std::strerror(error))});
    }
}

void TestWalkReporter::wantedFilesAreListed()
{
    TestTree tree{"photos/b.jpg", "photos/A.jpg", "photos/c.png", "photos/.hidden.jpg", "photos/folder.jpg/",
                  "photos/link.jpg -> b.jpg", "photos/dangling.jpg -> gone", "photos/pipe.jpg |",
                  "photos/bad\xff.jpg", "photos/location.info << P;2009.06.03;47.5,19.0\n"};
    QVERIFY(tree.isValid());
    const QString root = tree.filePath("photos");
    // Regular files and links to them, in byte order; the default picture
    // is chosen as ever, whatever the reporter wants.
    QCOMPARE(account(root, {.wantedFile = isJpeg}),
             (QStringList{"listed . [A.jpg] A.jpg,b.jpg,link.jpg", "reading ./location.info", "entering folder.jpg",
                          "listed folder.jpg [] ", "place P | . | A.jpg"}));
    QCOMPARE(account(root, {}).first(), "listed . [A.jpg] ");
}

void TestWalkReporter::readersGiveTheSamePlaces()
{
    TestTree tree;
    for (int folder = 0; folder < 40; ++folder) {
        QByteArray lines;
        // Some lists above the size from which the pool reads them.
        for (int place = 0; place < (folder % 3 == 0 ? 600 : 3); ++place)
            lines += "Place " + QByteArray::number(folder * 1000 + place) + ";2009.06.03;47.5,19.0\n";
        tree.writeFile(QStringLiteral("photos/f%1/location.info").arg(folder), lines);
    }
    QVERIFY(tree.isValid());
    const QString root = tree.filePath("photos");
    const QStringList onWalkThread = account(root, {.readers = LocationFileReaders::WalkThread});
    QCOMPARE(onWalkThread.filter(QStringLiteral("place ")).size(), 14 * 600 + 26 * 3);
    QCOMPARE(account(root, {.readers = LocationFileReaders::ReadingPool, .readingThreads = 4}), onWalkThread);
    // The reporter is told of the same files, and no place comes back.
    const QStringList byReporter = account(root, {.readers = LocationFileReaders::Reporter});
    QCOMPARE(byReporter, onWalkThread.filter(QRegularExpression("^(?!place )")));
}

void TestWalkReporter::twoWalksAtOnceAsEachAlone()
{
    TestTree tree;
    makeWideTree(tree, "first", 12, 'a');
    makeWideTree(tree, "second", 12, 'b');
    QVERIFY(tree.isValid());
    const QString first = tree.filePath("first");
    const QString second = tree.filePath("second");
    const WalkOptions options{.wantedFile = isJpeg};
    const QStringList firstAlone = account(first, options);
    const QStringList secondAlone = account(second, options);
    QCOMPARE(firstAlone.filter(QStringLiteral("listed ")).size(), 12 * 2 + 1);

    for (int round = 0; round < 3; ++round) {
        QStringList firstTogether;
        QStringList secondTogether;
        std::latch start(2);
        std::thread other([&] {
            start.arrive_and_wait();
            secondTogether = account(second, options);
        });
        start.arrive_and_wait();
        firstTogether = account(first, options);
        other.join();
        QCOMPARE(firstTogether, firstAlone);
        QCOMPARE(secondTogether, secondAlone);
    }
}

QTEST_GUILESS_MAIN(TestWalkReporter)
#include "tst_walk_reporter.moc"
