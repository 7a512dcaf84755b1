// The walk over real trees: which folders and files count, in which order,
// with which default picture and link, and the console lines it prints.

#include "support/geofold_process.h"
#include "support/node_script.h"
#include "support/ordinary_user.h"
#include "support/test_tree.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QUrl>
#include <QTest>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The entry most trees here begin with: one location file in the root with a single place and no
// picture of its own, so that the marker shows the default picture.
const char *const place = "location.info << Place;2009.06.03;47.5,19.0\n";

// One marker of "locs.js" as the tests compare it: its title, the folder
// its label links to and the picture it shows.
QString marker(const QString &title, const QString &link, const QString &image = QString())
{
    return title + " | " + link + " | " + image;
}

QString unescapedHtml(QString text)
{
    // "&amp;" has to be decoded last: "&amp;lt;" stands for the text "&lt;", and decoding it first
    // would turn that into "<".
    text.replace("&lt;", "<").replace("&gt;", ">").replace("&quot;", "\"").replace("&#39;", "'");
    return text.replace("&amp;", "&");
}

// An address of a label as text: entities and percent escapes decoded.
QString urlPath(const QString &address)
{
    // The entities wrap the percent escapes, so they are undone first and the escapes after them.
    return QUrl::fromPercentEncoding(unescapedHtml(address).toUtf8());
}

// The link text a folder's address was written from: its path after any
// "file://", where relative links write the scan root as ".".
QString linkText(QString folder)
{
    if (folder.startsWith(QLatin1String("file://")))
        folder.remove(0, 7);
    folder.chop(1);
    return folder == QLatin1String(".") ? QString() : folder;
}

// The markers of a written "locs.js", evaluated by node.
QStringList markersOf(const QString &scriptPath)
{
    const LoadedMarkers loaded = loadMarkers(scriptPath);
    if (!loaded.loaded)
        return loaded.titles();
    // Anchored at the label's start, so it captures the folder link of the heading and no later
    // link. A label of another shape gives an empty folder, which fails the comparison.
    static const QRegularExpression linkPattern(QStringLiteral("^<div class=\"maplabel\"><table class=\"ltable\">"
                                                               "<tr><td><a href=\"([^\"]*/)\"><h2>"));
    static const QRegularExpression picturePattern(QStringLiteral("<img [^>]* src=\"([^\"]*)\"/>"));
    QStringList markers;
    for (const LoadedMarker &loadedMarker : loaded.markers) {
        const QString folder = urlPath(linkPattern.match(loadedMarker.label).captured(1));
        const QString picture = urlPath(picturePattern.match(loadedMarker.label).captured(1));
        markers.append(marker(loadedMarker.title, linkText(folder),
                              picture.isEmpty() ? QString() : picture.mid(folder.size())));
    }
    return markers;
}

// The whole expected output, so an extra or missing line fails too. typedPath is the path as given
// on the command line, and the lines are expected in UTF-8.
QByteArray consoleText(const QString &typedPath, const QStringList &walkLines)
{
    QByteArray text = "START SCANNING:" + typedPath.toUtf8() + '\n';
    for (const QString &line : walkLines)
        text += line.toUtf8() + '\n';
    return text + "DONE.\n";
}

// The real program on a tree, with melding off so that every place keeps
// its own marker: its console lines and the markers it wrote.
struct Walked {
    QByteArray console;
    QStringList markers;
};

// workingFolder is where the program leaves "locs.js", so it must be writable for the user the
// prefix runs the program as.
Walked walk(const QStringList &arguments, const QString &workingFolder, const QStringList &prefix = {})
{
    const GeofoldRun run = runGeofold(QStringList{"-d=0"} + arguments, workingFolder, testEnvironment(), prefix);
    // A text that no test expects stands in for the markers, so a run that failed shows up as a
    // plain mismatch in the comparison.
    if (!run.finished || !run.scriptWritten)
        return {run.standardOutput, {"no locs.js written"}};
    return {run.standardOutput, markersOf(workingFolder + "/locs.js")};
}

}

// The tests share no state: each builds its own tree, which is removed at its end.
class TestDirectoryWalker : public QObject {
    Q_OBJECT
private slots:
    void defaultPicture_data();
    void defaultPicture();
    void picturesOfOtherFoldersDoNotCount();
    void folderNameBeginningWithByteOrderMark();
    void locationFilesInAnyCase();
    void walkOrderAndLines();
    void quietWalkPrintsNothing();
    void linksAndCycles();
    void linkTexts_data();
    void linkTexts();
    void pipesAndOtherEntriesNeverCount();
    void unreadableFoldersAndFiles();
    void deepTreeBeyondLongestPath();
    void latin1Locale();
};

void TestDirectoryWalker::defaultPicture_data()
{
    QTest::addColumn<QByteArrayList>("entries");
    QTest::addColumn<QString>("expected");

    // Names are compared by character code, where B is 66 and a is 97, so the order differs from
    // that of the folders, which ignores case.
    QTest::newRow("capitals before small letters") << QByteArrayList{"a.jpg", "B.png"} << "B.png";
    QTest::newRow("IMG_2.JPG before img_1.jpg") << QByteArrayList{"img_1.jpg", "IMG_2.JPG"} << "IMG_2.JPG";
    QTest::newRow("endings in any case") << QByteArrayList{"y.jpg", "X.JpG", "z.PNG"} << "X.JpG";
    // a.gif would come first by name; that b.jpeg is expected shows that the ending is judged
    // before the order.
    QTest::newRow("jpeg and png count, gif does not") << QByteArrayList{"a.gif", "b.jpeg", "c.png"} << "b.jpeg";
    QTest::newRow("name must end in the pattern") << QByteArrayList{"a.jpg.txt", "b.jpgx", "c.png"} << "c.png";
    // A.jpg sorts first and would win if folders counted. The rows with a dangling link and a link
    // to a folder use the same trick.
    QTest::newRow("folder named like a picture") << QByteArrayList{"A.jpg/", "b.jpg"} << "b.jpg";
    // The dot sorts before every letter, so a hidden picture that counted would be chosen here.
    QTest::newRow("hidden picture") << QByteArrayList{".A.jpg", "b.png"} << "b.png";
    QTest::newRow("link to a picture counts") << QByteArrayList{"data/pic.bin", "A.jpg -> data/pic.bin", "b.jpg"} << "A.jpg";
    QTest::newRow("dangling link") << QByteArrayList{"A.jpg -> missing.jpg", "b.jpg"} << "b.jpg";
    QTest::newRow("link to a folder") << QByteArrayList{"data/", "A.jpg -> data", "b.jpg"} << "b.jpg";
    QTest::newRow("no picture") << QByteArrayList{"a.gif", "notes.txt"} << "";
    QTest::newRow("digits before capitals") << QByteArrayList{"Z.jpg", "9.jpg"} << "9.jpg";
    // U+1F600 is stored as the units D83D DE00, and D83D is less than FF21. Comparing code points
    // or UTF-8 bytes would give the opposite order.
    QTest::newRow("UTF-16 order puts U+1F600 before U+FF21")
        << QByteArrayList{"\xef\xbc\xa1.jpg", "\xf0\x9f\x98\x80.jpg"} << "\xf0\x9f\x98\x80.jpg";
    QTest::newRow("accented letter after z") << QByteArrayList{"\xc3\xa9.jpg", "z.jpg"} << "z.jpg";
    // Qt's listing leaves out names that are no valid UTF-8, as it cannot open them again.
    QTest::newRow("name that is no UTF-8") << QByteArrayList{"\xc3\x28.jpg", "\xc3\xa9.jpg"} << "\xc3\xa9.jpg";
    // U+FEFF first, which a decoding of the name as a whole text would drop.
    QTest::newRow("name beginning with a byte order mark")
        << QByteArrayList{"\xef\xbb\xbf" "a.jpg"} << QString(QChar(0xFEFF) + QStringLiteral("a.jpg"));
}

void TestDirectoryWalker::defaultPicture()
{
    QFETCH(QByteArrayList, entries);
    QFETCH(QString, expected);

    TestTree tree{place};
    for (const QByteArray &entry : entries)
        tree.add(entry);
    QVERIFY(tree.isValid());
    // The scan path is relative but the expected link is the canonical one, so the row also relies
    // on links being absolute without -r.
    const Walked walked = walk({"-q", "./"}, tree.path());
    QCOMPARE(walked.markers, QStringList{marker("Place", QDir(tree.path()).canonicalPath(), expected)});
}

void TestDirectoryWalker::picturesOfOtherFoldersDoNotCount()
{
    TestTree tree{"a.jpg", place, "sub/location.info << Sub;2009.06.03;47.5,19.0\n", "sub/deeper/b.png",
                  "other/c.jpg", "other/location.info << Other;2009.06.03;47.5,19.0\n"};
    QVERIFY(tree.isValid());
    const Walked walked = walk({"-q", tree.path()}, tree.path());
    // Sub has no picture although b.png lies in a folder below it and a.jpg in the one above.
    // Other comes before Sub because folders are walked in name order, not in the order they were
    // made.
    QCOMPARE(walked.markers, (QStringList{marker("Place", tree.path(), "a.jpg"),
                                          marker("Other", tree.path() + "/other", "c.jpg"),
                                          marker("Sub", tree.path() + "/sub")}));
}

// A folder whose name begins with U+FEFF: it must open again by its name.
void TestDirectoryWalker::folderNameBeginningWithByteOrderMark()
{
    // The bytes ef bb bf are U+FEFF in UTF-8. The literal is split before "b.jpg" because b is a
    // hex digit and would be read as part of the escape.
    TestTree tree{"photos/\xef\xbb\xbftrip/location.info << Trip;2009.06.03;47.5,19.0\n",
                  "photos/\xef\xbb\xbftrip/\xef\xbb\xbf" "b.jpg"};
    QVERIFY(tree.isValid());
    const QString root = tree.filePath("photos");
    const QString folder = root + u'/' + QChar(0xFEFF) + QStringLiteral("trip");
    const Walked walked = walk({"-q", root}, tree.path());
    QCOMPARE(walked.markers, QStringList{marker("Trip", folder, QChar(0xFEFF) + QStringLiteral("b.jpg"))});
}

void TestDirectoryWalker::locationFilesInAnyCase()
{
    TestTree tree{"location.info << small;2009.06.03;47.5,19.0\n",
                  "LOCATION.INFO << capitals;2009.06.03;47.5,19.0\n",
                  "Location.Info << mixed;2009.06.03;47.5,19.0\n",
                  ".location.info << hidden;2009.06.03;47.5,19.0\n",
                  "location.info.txt << longer name;2009.06.03;47.5,19.0\n",
                  "xlocation.info << prefixed;2009.06.03;47.5,19.0\n",
                  "Location.INFO/location.info << in a folder named so;2009.06.03;47.5,19.0\n",
                  "p.jpg"};
    QVERIFY(tree.isValid());
    const Walked walked = walk({tree.path()}, tree.path());
    // The three names are equal once lower-cased, so the names themselves decide: O comes before
    // o, and L before l. The hidden, longer and prefixed names give no line, while the folder
    // Location.INFO is walked as a folder and not read.
    QCOMPARE(walked.console, consoleText(tree.path(), {"\t\tREAD:LOCATION.INFO", "\t\tREAD:Location.Info",
                                                        "\t\tREAD:location.info", "\t" + tree.path() + "/Location.INFO",
                                                        "\t\tREAD:location.info"}));
    // All three files of the root show p.jpg, as the default picture belongs to the folder. The
    // inner folder has no picture and does not take its parent's.
    QCOMPARE(walked.markers, (QStringList{marker("capitals", tree.path(), "p.jpg"),
                                          marker("mixed", tree.path(), "p.jpg"),
                                          marker("small", tree.path(), "p.jpg"),
                                          marker("in a folder named so", tree.path() + "/Location.INFO")}));
}

namespace {

// TestTree cannot be copied. Returning it as an unnamed value builds it directly in the caller's
// variable, so it has to stay a single return expression.
TestTree makeOrderTree()
{
    return TestTree{"photos/location.info << Root;2009.06.03;47.5,19.0\n",
                    "photos/beta/location.info << Beta;2009.06.03;47.5,19.0\n",
                    "photos/Alpha/inner/location.info << Inner;2009.06.03;47.5,19.0\n",
                    "photos/gamma/",
                    "photos/Zeta/",
                    "photos/_under/",
                    "photos/x.jpg/",
                    "photos/.hidden/location.info << Hidden;2009.06.03;47.5,19.0\n",
                    "photos/notes.txt << no folder"};
}

}

void TestDirectoryWalker::walkOrderAndLines()
{
    TestTree tree = makeOrderTree();
    QVERIFY(tree.isValid());
    const QString root = tree.filePath("photos");
    const Walked walked = walk({root}, tree.path());
    // Folders are ordered by their lower-cased names: "_" is 95 and a is 97, so _under comes
    // before Alpha, and Zeta comes last despite its capital. Empty folders and the one named x.jpg
    // get a line; .hidden and notes.txt get none.
    QCOMPARE(walked.console, consoleText(root, {"\t\tREAD:location.info", "\t" + root + "/_under",
                                                "\t" + root + "/Alpha", "\t" + root + "/Alpha/inner",
                                                "\t\tREAD:location.info", "\t" + root + "/beta",
                                                "\t\tREAD:location.info", "\t" + root + "/gamma",
                                                "\t" + root + "/x.jpg", "\t" + root + "/Zeta"}));
    QCOMPARE(walked.markers, (QStringList{marker("Root", root), marker("Inner", root + "/Alpha/inner"),
                                          marker("Beta", root + "/beta")}));
}

void TestDirectoryWalker::quietWalkPrintsNothing()
{
    TestTree tree = makeOrderTree();
    QVERIFY(tree.isValid());
    const QString root = tree.filePath("photos");
    const Walked quiet = walk({"-q", root}, tree.path());
    QCOMPARE(quiet.console, QByteArray());
    // The right side walks the same tree again without -q, so the quiet run is checked against the
    // loud one and not against a second list.
    QCOMPARE(quiet.markers, walk({root}, tree.path()).markers);
    // Two failed runs would also be equal, with one text each in place of markers; the count of
    // three rules that out.
    QCOMPARE(quiet.markers.size(), 3);
}

void TestDirectoryWalker::linksAndCycles()
{
    // up and loop lead to photos, self to real itself, and via is a second way into real. The
    // broken link leads nowhere and gets no line at all.
    TestTree tree{"photos/location.info << Root;2009.06.03;47.5,19.0\n",
                  "photos/real/location.info << Real;2009.06.03;47.5,19.0\n",
                  "photos/real/a.jpg",
                  "photos/real/up -> ..",
                  "photos/real/self -> .",
                  "photos/real/deeper/loop -> ../..",
                  "photos/via -> real",
                  "photos/broken -> missing",
                  "photos/outside -> ../elsewhere",
                  "elsewhere/location.info << Outside;2009.06.03;47.5,19.0\n"};
    QVERIFY(tree.isValid());
    const QString root = tree.filePath("photos");
    const Walked walked = walk({root}, tree.path());
    // A link to a folder on the chain being walked gets its line but is not entered.
    QCOMPARE(walked.console,
             consoleText(root, {"\t\tREAD:location.info", "\t" + root + "/outside", "\t\tREAD:location.info",
                                "\t" + root + "/real", "\t\tREAD:location.info", "\t" + root + "/real/deeper",
                                "\t" + root + "/real/deeper/loop", "\t" + root + "/real/self",
                                "\t" + root + "/real/up", "\t" + root + "/via", "\t\tREAD:location.info",
                                "\t" + root + "/via/deeper", "\t" + root + "/via/deeper/loop",
                                "\t" + root + "/via/self", "\t" + root + "/via/up"}));
    // Real appears twice, with the link of the way it was reached by: when the walk comes to via,
    // real is no longer on the chain. Only folders that are still open stop a link.
    QCOMPARE(walked.markers, (QStringList{marker("Root", root), marker("Outside", root + "/outside"),
                                          marker("Real", root + "/real", "a.jpg"),
                                          marker("Real", root + "/via", "a.jpg")}));
}

// "@" stands for the real path of the tree, which is known only once the test has made it.
void TestDirectoryWalker::linkTexts_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("rootLink");
    QTest::addColumn<QString>("innerLink");

    // The working folder is the tree's; the walk resolves against the real path of it.
    QTest::newRow("relative links, root gets empty text") << QStringList{"-r", "photos"} << "" << "a/b";
    QTest::newRow("relative links from a path with dots") << QStringList{"-r", "./photos/../photos/"} << "" << "a/b";
    QTest::newRow("absolute links from a relative path") << QStringList{"photos"} << "@/photos" << "@/photos/a/b";
    // "photos/a/.." is reduced to photos before links are written; otherwise the dots would show
    // in each marker.
    QTest::newRow("absolute links without dot steps") << QStringList{"./photos/a/../"} << "@/photos" << "@/photos/a/b";
}

void TestDirectoryWalker::linkTexts()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, rootLink);
    QFETCH(QString, innerLink);

    TestTree tree{"photos/location.info << Root;2009.06.03;47.5,19.0\n",
                  "photos/a/b/location.info << Inner;2009.06.03;47.5,19.0\n"};
    QVERIFY(tree.isValid());
    // The temporary folder may itself lie behind a link, so its path is resolved before it is
    // compared with what the program prints.
    const QString real = QDir(tree.path()).canonicalPath();
    rootLink.replace(QLatin1Char('@'), real);
    innerLink.replace(QLatin1Char('@'), real);
    const Walked walked = walk(arguments, tree.path());
    QCOMPARE(walked.markers, (QStringList{marker("Root", rootLink), marker("Inner", innerLink)}));
    // Folder lines show absolute paths with and without -r.
    QVERIFY2(walked.console.contains("\n\t" + real.toUtf8() + "/photos/a/b\n"), walked.console);
}

void TestDirectoryWalker::pipesAndOtherEntriesNeverCount()
{
    // A.jpg is a pipe that sorts before c.jpg, B.jpg a link to it, and LOCATION.INFO a pipe that
    // would block a reader. Each would change the result if it counted.
    TestTree tree{"location.info << Place;2009.06.03;47.5,19.0\n", "c.jpg", "B.jpg -> A.jpg", "pipe -> A.jpg",
                  "A.jpg |", "LOCATION.INFO |", "folder |"};
    QVERIFY(tree.isValid());
    const Walked walked = walk({tree.path()}, tree.path());
    // One line in all: neither the pipe "folder" nor the link "pipe" may appear as a folder.
    QCOMPARE(walked.console, consoleText(tree.path(), {"\t\tREAD:location.info"}));
    QCOMPARE(walked.markers, QStringList{marker("Place", tree.path(), "c.jpg")});
}

void TestDirectoryWalker::unreadableFoldersAndFiles()
{
    TestTree tree{"photos/location.info << Root;2009.06.03;47.5,19.0\n",
                  "photos/closed/location.info << Closed;2009.06.03;47.5,19.0\n",
                  "photos/closed/inner/",
                  "photos/locked/location.info << Locked;2009.06.03;47.5,19.0\n",
                  "photos/open/location.info << Open;2009.06.03;47.5,19.0\n"};
    QVERIFY(tree.isValid());
    // Root reads everything; the failures need an ordinary user.
    if (const QString missing = whyNoOrdinaryUser(); !missing.isEmpty())
        QSKIP(qPrintable(missing));
    QVERIFY(openToOrdinaryUser(tree.path()));
    const QString root = tree.filePath("photos");
    // The map is written where the ordinary user may write.
    const QString work = tree.filePath("work");
    // Made outside photos, so that it does not turn up in the walk's lines, and opened to others
    // because the program runs as another user and must write its map there.
    QVERIFY(QDir().mkpath(work));
    QVERIFY(QFile::setPermissions(work, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadOther
                                            | QFile::WriteOther | QFile::ExeOther));
    // Permissions are taken away last, after the tree has been built and opened to the ordinary
    // user.
    QVERIFY(QFile::setPermissions(root + "/closed", QFile::Permissions()));
    QVERIFY(QFile::setPermissions(root + "/locked/location.info", QFile::Permissions()));
    const Walked walked = walk({root}, work, ordinaryUserPrefix());
    // Given back straight after the walk and before any comparison can end the test, so that the
    // tree can be emptied and removed.
    QFile::setPermissions(root + "/closed", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // The closed folder is listed but yields nothing; the locked file gets its READ line.
    QCOMPARE(walked.console, consoleText(root, {"\t\tREAD:location.info", "\t" + root + "/closed",
                                                "\t" + root + "/locked", "\t\tREAD:location.info",
                                                "\t" + root + "/open", "\t\tREAD:location.info"}));
    // Closed and Locked give no marker, and the walk goes on to Open after both.
    QCOMPARE(walked.markers, (QStringList{marker("Root", root), marker("Open", root + "/open")}));
}

namespace {

// Made name by name through descriptors: a path this long cannot be used whole.
bool makeChain(int rootFd, int depth, QString &deepestPath, const QString &rootPath)
{
    // A copy of the descriptor, because the loop closes the one it leaves at each level; the
    // caller's own stays open.
    int fd = ::dup(rootFd);
    deepestPath = rootPath;
    bool made = fd >= 0;
    for (int level = 1; made && level <= depth; ++level) {
        // Padded to four digits, so each level adds exactly 11 characters to the path with its
        // slash. The test cuts out the paths of levels 10 and 600 by that number.
        const QByteArray name = "level-" + QByteArray::number(level).rightJustified(4, '0');
        made = ::mkdirat(fd, name.constData(), 0755) == 0;
        const int next = made ? ::openat(fd, name.constData(), O_RDONLY | O_DIRECTORY) : -1;
        made = next >= 0;
        // Works relative to the folder just made. A failure clears made, which ends the loop; the
        // file is closed either way.
        auto writeFile = [&](const char *fileName, const QByteArray &bytes) {
            const int file = ::openat(next, fileName, O_WRONLY | O_CREAT | O_TRUNC, 0644);
            made = made && file >= 0 && ::write(file, bytes.constData(), size_t(bytes.size())) == bytes.size();
            if (file >= 0)
                ::close(file);
        };
        if (made && (level == 1 || level == depth))
            writeFile("location.info", "Level " + QByteArray::number(level) + ";2009.06.03;47.5,19.0\n");
        if (made && level == depth)
            writeFile("deep.jpg", QByteArray());
        // A second folder beside the next level, so the walk has something left to do on its way
        // back up from the depth.
        if (made && (level == 10 || level == 600)) {
            made = ::mkdirat(next, "side", 0755) == 0;
            const int side = made ? ::openat(next, "side", O_RDONLY | O_DIRECTORY) : -1;
            const int file = side >= 0 ? ::openat(side, "location.info", O_WRONLY | O_CREAT, 0644) : -1;
            const QByteArray line = "Side " + QByteArray::number(level) + ";2009.06.03;47.5,19.0\n";
            made = made && file >= 0 && ::write(file, line.constData(), size_t(line.size())) == line.size();
            ::close(file);
            ::close(side);
        }
        ::close(fd);
        // The new folder becomes the base of the next round. After a failed step it is -1, which
        // the check below the loop allows for.
        fd = next;
        deepestPath += "/" + QString::fromLatin1(name);
    }
    if (fd >= 0)
        ::close(fd);
    return made;
}

}

void TestDirectoryWalker::deepTreeBeyondLongestPath()
{
    const int depth = 1200;
    TestTree tree;
    QVERIFY(tree.isValid());
    // The root is opened by its whole path while that is still short; everything below is reached
    // from this descriptor.
    const int rootFd = ::open(QFile::encodeName(tree.path()).constData(), O_RDONLY | O_DIRECTORY);
    QVERIFY(rootFd >= 0);
    QString deepest;
    const bool made = makeChain(rootFd, depth, deepest, tree.path());
    ::close(rootFd);
    // The temporary folder's own removal goes by whole paths; rm goes name by name.
    auto removeChain = qScopeGuard([&] { QProcess::execute("rm", {"-rf", tree.filePath("level-0001")}); });
    // Checked only once the removal is arranged, so that a chain made halfway is cleared away too.
    QVERIFY(made);
    // 1200 levels of 11 characters are 13,200, above three times Linux's limit of 4096 for a path
    // in one call, which is 12,288.
    QVERIFY(deepest.size() > 4096 * 3);

    const Walked walked = walk({tree.path()}, tree.path());
    // The first 600 levels take 6,600 characters after the root, so the cut falls right behind
    // "level-0600".
    const QString level600 = deepest.left(tree.path().size() + 600 * 11);
    const QString level10 = deepest.left(tree.path().size() + 10 * 11);
    // "level-0601" sorts before "side", so the walk first goes down to level 1200 and meets the
    // side folders on its way back, the deeper one first.
    QCOMPARE(walked.markers, (QStringList{marker("Level 1", tree.path() + "/level-0001"),
                                          marker("Level 1200", deepest, "deep.jpg"),
                                          marker("Side 600", level600 + "/side"),
                                          marker("Side 10", level10 + "/side")}));
    const QList<QByteArray> lines = walked.console.split('\n');
    // Start, a line a folder, four READ lines, the end and the empty text after the last newline.
    QCOMPARE(lines.size(), 1 + depth + 2 + 4 + 1 + 1);
    QCOMPARE(lines[depth + 1], "\t" + deepest.toUtf8());
    QCOMPARE(lines[depth + 2], QByteArray("\t\tREAD:location.info"));
    // Directly after the deepest folder comes the side folder 600 levels higher: the walk must
    // find its way back there without using a whole path.
    QCOMPARE(lines[depth + 3], "\t" + level600.toUtf8() + "/side");
}

// Location files and console lines in the locale's 8-bit encoding; folder
// names are UTF-8 on disk whatever the locale, and the map is UTF-8.
void TestDirectoryWalker::latin1Locale()
{
    if (!localeAvailable(QStringLiteral("de_DE.ISO-8859-1")))
        QSKIP("the locale de_DE.ISO-8859-1 is not installed (tools/install-locales makes it)");
    // The folder's name has its accented letter as the two UTF-8 bytes c3 b3, while the file's
    // text has the same letter as the single byte f3. The byte a4 is the currency sign in
    // ISO-8859-1 but the euro sign in ISO-8859-15, so it tells the two apart.
    TestTree tree{"Fot\xc3\xb3k/location.info << Fot\xf3" "k \xa4;2009.06.03;47.5,19.0;k\xe9p.jpg\n"};
    QVERIFY(tree.isValid());
    // Runs the program directly, since the walk helper uses the default environment and
    // consoleText expects UTF-8.
    const GeofoldRun run = runGeofold({"-d=0", tree.path()}, tree.path(), testEnvironment("de_DE.ISO-8859-1"));
    QVERIFY(run.finished && run.scriptWritten);
    // The folder's letter was c3 b3 on disk and must come out as the one byte f3: the console
    // follows the locale, the file system does not.
    QCOMPARE(run.standardOutput, "START SCANNING:" + QFile::encodeName(tree.path()) + "\n\t" + QFile::encodeName(tree.path())
                                     + "/Fot\xf3k\n\t\tREAD:location.info\nDONE.\n");
    // The same letters read back as Unicode from the UTF-8 map. The picture is the one named in
    // the location file's line, as the folder holds none to choose from.
    QCOMPARE(markersOf(tree.filePath("locs.js")),
             QStringList{marker(QStringLiteral(u"Fot\u00f3k \u00a4"), tree.path() + QStringLiteral(u"/Fot\u00f3k"),
                                QStringLiteral(u"k\u00e9p.jpg"))});
}

QTEST_GUILESS_MAIN(TestDirectoryWalker)
#include "tst_directory_walker.moc"
