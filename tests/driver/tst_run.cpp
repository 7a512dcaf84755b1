// The real binary on a real folder: console lines, exit status and whether
// the map was written, for the command lines a user types.

#include "geofold_version.h"
#include "support/geofold_process.h"
#include "support/ordinary_user.h"
#include "support/test_tree.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>

#include <sys/stat.h>

namespace {

// Compared byte for byte with standard output, so any change to the program's help, tabs and blank
// lines included, has to be made here too.
const QByteArray helpText =
    "Geofold - Directory structure GPS location scanner\n\n"
    "Usage: geofold <DIRECTORY_TO_SCAN> [-d=N] [-r] [-w] [-q] [-v] [-h]\n"
    "Parameters:\n"
    "\t-d=N\tSet the minimum distance between two point in kilometer\n\t\t(Below this distance they are melded to one)\n"
    "\t-r\tPut relative path to the links instead of absolute\n"
    "\t-w\tDo not put file:// prefix to the links. (Web style)\n"
    "\t-q\tDo not print the scanned directories\n"
    "\t-v\tPrint the program version and exit\n"
    "\t-h\tPrint this help and exit\n\n"
    "The program will generate a \"locs.js\" file.\n";
// Built from the version header, so a new version number needs no change here.
const QByteArray versionText =
    QByteArray("Geofold Version: ") + geofoldVersion + "\nWritten by the Geofold developers\n";
const QByteArray emptyPathText = "Error: Empty path passed! See help!\n\n";
const QByteArray invalidPathText = "Error: Not valid path passed!\n\n";
const QByteArray emptyScript = "var mymarkers = [\n];\n";

// `walkLines` stand between the start and end lines; "@" in them is the tree's real path.
QByteArray scanned(const QByteArray &path, const QByteArray &walkLines = QByteArray())
{
    // The path stands in the start line as it was typed, not made absolute: "sub" gives "START
    // SCANNING:sub", then "DONE." when there are no subfolders to name.
    return "START SCANNING:" + path + "\n" + walkLines + "DONE.\n";
}

// One line for each subfolder, by its absolute path, in the order of the lower-cased names:
// "fotók" before "sub". The scan root gets no line of its own, nor does file.txt.
const QByteArray workingTreeLines = "\t@/Fot\xc3\xb3k\n\t@/sub\n";

// Folders with no location file: the map they give is the empty one.
TestTree makeWorkingTree()
{
    // There is no locs.js at first, so a map found after the run was written by that run.
    return TestTree{"sub/", "Fotók/", "file.txt << not a folder"};
}

// The disk room a file holds, or -1.
qint64 allocatedBytes(const QString &path)
{
    struct stat status {};
    // st_blocks counts units of 512 bytes whatever the file system's block size. Unlike st_size it
    // also shows room allocated beyond the end of the file.
    return ::stat(QFile::encodeName(path).constData(), &status) == 0 ? qint64(status.st_blocks) * 512 : -1;
}

}

// Each test builds a tree of its own and runs the program with a folder of that tree as working
// directory, because relative paths are resolved there and locs.js is written there, not in the
// scanned folder.
class TestRun : public QObject {
    Q_OBJECT
private slots:
    void commandLine_data();
    void commandLine();
    void earlierMapIsReplacedWhole();
    void mapThatIsAFolderIsLeftAlone();
    void unwritableFolderKeepsEarlierMap();
    void pathBeginningWithByteOrderMark();
};

void TestRun::commandLine_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QByteArray>("output");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<bool>("mapWritten");

    // The error and the help both go to standard output; the exit status of 1 marks the failure.
    QTest::newRow("no argument") << QStringList{} << ("Error: Too few parameters!\n" + helpText) << 1 << false;
    QTest::newRow("lone dot") << QStringList{"."} << emptyPathText << 1 << false;
    QTest::newRow("dot slash") << QStringList{"./"} << scanned("./", workingTreeLines) << 0 << true;
    QTest::newRow("-q alone") << QStringList{"-q"} << emptyPathText << 1 << false;
    QTest::newRow("quiet run") << QStringList{"-q", "./"} << QByteArray() << 0 << true;
    QTest::newRow("-v after path") << QStringList{"./", "-v"} << versionText << 0 << false;
    QTest::newRow("-v before path") << QStringList{"-v", "./"} << versionText << 0 << false;
    QTest::newRow("-h after path") << QStringList{"./", "-h"} << helpText << 0 << false;
    QTest::newRow("-h before path") << QStringList{"-h", "./"} << helpText << 0 << false;
    // The second path is not looked at, so its being missing does no harm. "sub" is empty and
    // gives no walk lines.
    QTest::newRow("two paths, first scanned") << QStringList{"sub", "missing"} << scanned("sub") << 0 << true;
    QTest::newRow("two paths, first invalid") << QStringList{"missing", "sub"} << invalidPathText << 1 << false;
    // The tree has no places, so the distance cannot show in the map; the row shows that none of
    // these forms is taken for the path or stops the run.
    QTest::newRow("-d forms") << QStringList{"-d=0.5", "-d", "-d=abc", "-dfoo", "./", "-d=3"} << scanned("./", workingTreeLines) << 0 << true;
    // The walk lines are still expected, since -qr does not make the run quiet.
    QTest::newRow("-D=3, -Q and -qr are ignored") << QStringList{"-D=3", "-Q", "-qr", "./"} << scanned("./", workingTreeLines) << 0 << true;
    QTest::newRow("file as path") << QStringList{"file.txt"} << invalidPathText << 1 << false;
    QTest::newRow("missing path") << QStringList{"missing"} << invalidPathText << 1 << false;
    QTest::newRow("non-ASCII path") << QStringList{"Fotók"} << scanned("Fotók") << 0 << true;
    QTest::newRow("absolute path as typed") << QStringList{"sub/../sub/"} << scanned("sub/../sub/") << 0 << true;
}

void TestRun::commandLine()
{
    QFETCH(QStringList, arguments);
    QFETCH(QByteArray, output);
    QFETCH(int, exitCode);
    QFETCH(bool, mapWritten);

    TestTree tree = makeWorkingTree();
    QVERIFY(tree.isValid());
    const GeofoldRun run = runGeofold(arguments, tree.path());
    QVERIFY(run.finished);
    // The program prints real paths, and the temporary folder may itself be reached through a
    // link, hence the canonical path. Every "@" is replaced, so no other expected text may contain
    // one.
    output.replace('@', QDir(tree.path()).canonicalPath().toUtf8());
    QCOMPARE(run.standardOutput, output);
    QCOMPARE(run.standardError, QByteArray());
    QCOMPARE(run.exitCode, exitCode);
    QCOMPARE(run.scriptWritten, mapWritten);
    if (mapWritten)
        QCOMPARE(run.script, emptyScript);
}

void TestRun::earlierMapIsReplacedWhole()
{
    // The earlier map is longer than the new one, so writing over it without cutting it short
    // would leave its tail behind.
    TestTree tree{"photos/", "locs.js << var mymarkers = [['old',1,2,2,'a much longer earlier map'],\n];\n"};
    QVERIFY(tree.isValid());
    const GeofoldRun run = runGeofold({"-q", "photos"}, tree.path());
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(run.script, emptyScript);
    // Nothing of the temporary file it was written through is left behind,
    // nor of the room allocated ahead of its writes: a block or two, not
    // megabytes.
    QCOMPARE(QDir(tree.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"locs.js"});
    const qint64 allocated = allocatedBytes(tree.filePath("locs.js"));
    // The -1 of a failed stat must not pass as a small size, hence the lower bound. The map itself
    // is 21 bytes long.
    QVERIFY2(allocated >= 0 && allocated <= 64 * 1024, qPrintable(QString::number(allocated)));
}

void TestRun::mapThatIsAFolderIsLeftAlone()
{
    // The file inside keeps the folder from being empty, and its survival shows that the folder
    // was not cleared to make way for the map.
    TestTree tree{"photos/", "locs.js/keep.txt << kept"};
    QVERIFY(tree.isValid());
    const GeofoldRun run = runGeofold({"photos"}, tree.path());
    QVERIFY(run.finished);
    QCOMPARE(run.exitCode, 1);
    // The scan runs to its end and prints "DONE." all the same; the failure shows in standard
    // error and the exit status.
    QCOMPARE(run.standardOutput, scanned("photos"));
    QVERIFY2(run.standardError.startsWith("Error: Could not write locs.js: "), run.standardError);
    // sizeof counts the closing null too: the prefix has 32 characters and sizeof gives 33, so at
    // least 34 are needed. A line break alone after the prefix would not do; some reason must
    // follow.
    QVERIFY(run.standardError.size() > qsizetype(sizeof("Error: Could not write locs.js: ")));
    QVERIFY(QFileInfo(tree.filePath("locs.js")).isDir());
    QCOMPARE(QDir(tree.filePath("locs.js")).entryList(QDir::Files | QDir::Hidden), QStringList{"keep.txt"});
    QVERIFY(QDir(tree.path()).entryList(QDir::Files | QDir::Hidden).isEmpty());
}

void TestRun::unwritableFolderKeepsEarlierMap()
{
    const QByteArray earlier = "var mymarkers = [['earlier',1,2,2,''],\n];\n";
    TestTree tree{"work/photos/"};
    QVERIFY(tree.isValid());
    // Written while the folder still allows it, before the permissions below are taken away.
    QVERIFY(tree.writeFile("work/locs.js", earlier));
    const QString work = tree.filePath("work");
    // Root writes anywhere; the failure needs an ordinary user.
    if (const QString missing = whyNoOrdinaryUser(); !missing.isEmpty())
        QSKIP(qPrintable(missing));
    QVERIFY(openToOrdinaryUser(tree.path()));
    // Read and enter, but no write, for the owner and for others, since the program runs as
    // another user. Creating or renaming a file needs write permission on its folder, whatever the
    // permissions of locs.js.
    QVERIFY(QFile::setPermissions(work, QFile::ReadOwner | QFile::ExeOwner | QFile::ReadOther | QFile::ExeOther));
    const GeofoldRun run = runGeofold({"photos"}, work, testEnvironment(), ordinaryUserPrefix());
    // Given back before the checks, because a failed one returns at once and would leave a folder
    // whose contents an ordinary owner could not delete.
    QFile::setPermissions(work, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QVERIFY(run.finished);
    QCOMPARE(run.exitCode, 1);
    QVERIFY2(run.standardError.startsWith("Error: Could not write locs.js: "), run.standardError);
    QCOMPARE(run.script, earlier);
    QCOMPARE(QDir(work).entryList(QDir::Files | QDir::Hidden), QStringList{"locs.js"});
}

// The folder named on the command line is the one scanned, a byte order
// mark at the start of its name and all, not a namesake without the mark.
void TestRun::pathBeginningWithByteOrderMark()
{
    TestTree tree{"\xEF\xBB\xBFphotos/location.info << WithMark;2020-01-01;1.5,2.5\n",
                  "photos/location.info << WithoutMark;2020-01-01;3.5,4.5\n"};
    QVERIFY(tree.isValid());
    const GeofoldRun run = runGeofold({"-q", "-r", QStringLiteral("\uFEFFphotos")}, tree.path());
    QCOMPARE(run.exitCode, 0);
    // Were the mark lost on the way, the namesake would be scanned and the run would still
    // succeed, so only the titles tell the two apart. "WithMark" is no part of "WithoutMark".
    QVERIFY2(run.script.contains("WithMark") && !run.script.contains("WithoutMark"), run.script.constData());
}

QTEST_GUILESS_MAIN(TestRun)
#include "tst_run.moc"
