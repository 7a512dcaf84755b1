// publish's thumbnails, on a tree of real pictures read back by vipsheader,
// the exiv2 command and the site loader: the labels load thumbnails from
// SITE/thumbnails and link the full pictures; a bad picture gets a
// placeholder and a line, and the run still succeeds; a second publish
// rewrites no thumbnail; a changed or removed picture's old thumbnail stays
// for the previous version and goes with the publish after; with
// --no-thumbnails the labels show the pictures themselves.

#include "picture_maker.h"
#include "places_process.h"
#include "support/node_script.h"
#include "support/test_tree.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>
#include <QUrl>

#include <sys/stat.h>
#include <sys/time.h>

namespace {

// Runs the site's scripts under Node and returns what they built as JSON. A failed load only
// prints a warning here, so it is up to the callers to check that the result holds what they need.
QJsonObject loadSite(const QString &site)
{
    const NodeResult loaded = runNodeScript(
        QStringLiteral("load_site.js"),
        {site, QUrl::fromLocalFile(site + QStringLiteral("/index.html")).toString(QUrl::FullyEncoded)});
    if (!loaded.ran)
        qWarning().noquote() << "the site did not load:" << loaded.errorOutput;
    return loaded.output.object();
}

// The fifth element of a label entry is its HTML. Joining them all lets a test search every label
// at once without knowing which one a place ended up in.
QString labelsText(const QJsonObject &site)
{
    QString text;
    for (const QJsonValue &entry : site.value(QStringLiteral("labels")).toArray())
        text += entry.toArray().at(4).toString();
    return text;
}

// Error output is appended to the normal output, so a tool's complaint shows up in the text that a
// failing check prints.
QString toolOutput(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.start(program, arguments);
    process.waitForFinished(60000);
    return QString::fromLocal8Bit(process.readAllStandardOutput() + process.readAllStandardError());
}

// Sorted by name, so that two listings can be compared directly as lists.
QStringList thumbnailsIn(const QString &site)
{
    return QDir(site + QStringLiteral("/thumbnails")).entryList({QStringLiteral("*.jpg")}, QDir::Files, QDir::Name);
}

// Gives whole seconds, or -1 if the file cannot be examined, which never equals the time that
// makeOld() sets.
qint64 modifiedSeconds(const QString &path)
{
    struct stat status;
    return ::stat(QFile::encodeName(path).constData(), &status) == 0 ? qint64(status.st_mtime) : -1;
}

// Sets access and modification time to one fixed moment in the past, with no microseconds, so
// modifiedSeconds() reads back exactly the same number. A file written again afterwards would
// carry the current time instead.
bool makeOld(const QString &path)
{
    const struct timeval times[2] = {{978307200, 0}, {978307200, 0}};
    return ::utimes(QFile::encodeName(path).constData(), times) == 0;
}

PlacesRun publish(const QStringList &arguments, const QString &work)
{
    return runPlaces(QStringList{QStringLiteral("publish")} + arguments, work);
}

}

class TestPublishThumbnails : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void labelsShowThumbnailsAndLinkThePictures();
    void publishingAgainKeepsAndFollowsThePictures();
    void noThumbnailsShowsThePictures();

private:
    // photos/lake: a landscape JPEG, a portrait one stored landscape
    // (EXIF orientation 6, with a GPS position), and text under a picture's name.
    void makeLake(TestTree &tree);
};

void TestPublishThumbnails::initTestCase()
{
    if (const QString tool = missingPictureTool(); !tool.isEmpty())
        QSKIP(qPrintable(tool + QStringLiteral(" is not installed")));
    // vipsheader is asked for separately because only this class measures thumbnails with it; Node
    // is needed by loadSite().
    if (QStandardPaths::findExecutable(QStringLiteral("vipsheader")).isEmpty())
        QSKIP("vipsheader is not installed (libvips-tools)");
    if (!nodeAvailable())
        QSKIP("node is not installed");
}

void TestPublishThumbnails::makeLake(TestTree &tree)
{
    // Four places name three pictures, shore.jpg twice, so the picture counts differ from the
    // place counts. The positions lie within some 35 metres of each other, and the last test step
    // expects them all in a single label.
    QVERIFY(tree.writeFile(QStringLiteral("photos/lake/location.info"),
                           "Shore;2009-06-03;47.5,19.0;shore.jpg\n"
                           "Heron;2009-06-04;47.5001,19.0001;heron.jpg\n"
                           "Notes;2009-06-05;47.5002,19.0;notes.jpg\n"
                           "Shore again;2009-06-06;47.5003,19.0;shore.jpg\n"));
    QString error;
    QVERIFY2(makePlainPicture(tree.filePath(QStringLiteral("photos/lake/shore.jpg")), error, QStringLiteral("900x600")),
             qPrintable(error));
    // Stored as 600x400, but orientation 6 means it is to be shown turned by a quarter, as
    // 400x600. The GPS position is there so that its absence from the thumbnail can be checked.
    QVERIFY2(makeTaggedPicture(tree.filePath(QStringLiteral("photos/lake/heron.jpg")),
                               gpsCommands(47.5, 19.0) << QStringLiteral("set Exif.Image.Orientation 6"), error,
                               QStringLiteral("600x400")),
             qPrintable(error));
    QVERIFY(tree.writeFile(QStringLiteral("photos/lake/notes.jpg"), "not a picture\n"));
}

void TestPublishThumbnails::labelsShowThumbnailsAndLinkThePictures()
{
    TestTree tree{"work/"};
    makeLake(tree);
    const QString site = tree.filePath(QStringLiteral("site"));
    const PlacesRun run = publish({QStringLiteral("photos"), QStringLiteral("site")}, tree.path());
    QVERIFY2(run.finished && run.exitCode == 0, run.standardError.constData());
    QVERIFY2(run.standardError.contains("lake/notes.jpg: no thumbnail: not a picture\n"), run.standardError.constData());
    // Pictures are counted, not places: shore.jpg is made once for its two places, heron.jpg is
    // the second, and notes.jpg is the one skipped.
    QVERIFY2(run.standardError.contains("thumbnails: 2 made, 0 kept, 1 skipped, 0 removed"),
             run.standardError.constData());
    const QStringList thumbnails = thumbnailsIn(site);
    QCOMPARE(thumbnails.size(), 2);

    const QJsonObject loaded = loadSite(site);
    QVERIFY(!loaded.isEmpty());
    QStringList shownThumbnails;
    QStringList linkedPictures;
    for (const QJsonValue &value : loaded.value(QStringLiteral("addresses")).toArray()) {
        // Pictures outside SITE are addressed through "..", so the path is cleaned before it is
        // compared with names or prefixes.
        const QString path = QDir::cleanPath(value.toObject().value(QStringLiteral("path")).toString());
        // Holds for each address the loaded site uses, thumbnails and links alike: none may point
        // at something that does not exist.
        QVERIFY2(QFileInfo::exists(path), qPrintable(path));
        if (path.startsWith(site + QStringLiteral("/thumbnails/")))
            shownThumbnails << QFileInfo(path).fileName();
        else if (path.endsWith(QLatin1String(".jpg")))
            linkedPictures << QFileInfo(path).fileName();
    }
    shownThumbnails.sort();
    // Two places share the shore thumbnail, so it may be listed more than once. Once the repeats
    // are gone, equality means that each thumbnail on disk is used and none is missing.
    shownThumbnails.removeDuplicates();
    QCOMPARE(shownThumbnails, thumbnails);
    linkedPictures.sort();
    // One link for each place, hence shore.jpg twice. notes.jpg is still linked although it has no
    // thumbnail.
    QCOMPARE(linkedPictures, (QStringList{"heron.jpg", "notes.jpg", "shore.jpg", "shore.jpg"}));
    const QString labels = labelsText(loaded);
    QVERIFY2(labels.contains(QLatin1String("<span class=\"nothumb\">No thumbnail: not a picture</span>")),
             qPrintable(labels));
    // The title still links the folder.
    QVERIFY(labels.contains(QLatin1String("photos/lake/\"><h2>Heron</h2>")));

    QStringList sizes;
    for (const QString &name : thumbnails) {
        const QString path = site + QStringLiteral("/thumbnails/") + name;
        // vipsheader prints the file name, then ": ", then the size and further details. From
        // "a.jpg: 240x160 uchar" the first cut leaves "240x160 uchar" and the second "240x160".
        sizes << toolOutput(QStringLiteral("vipsheader"), {path}).section(QLatin1String(": "), 1).section(' ', 0, 0);
        QVERIFY(QFileInfo(path).size() <= 40 * 1024);
        // Metadata must not be carried over: the position would be published with the thumbnail,
        // and an orientation tag left on pixels already turned would make a viewer turn them
        // again.
        const QString tags = toolOutput(QStringLiteral("exiv2"), {QStringLiteral("-pa"), path});
        QVERIFY2(!tags.contains(QLatin1String("GPS")) && !tags.contains(QLatin1String("Orientation")), qPrintable(tags));
    }
    sizes.sort();
    // The longer side becomes 240: 900x600 shrinks to 240x160, and the turned 400x600 to 160x240.
    // An ignored orientation would give 240x160 twice.
    QCOMPARE(sizes, (QStringList{"160x240", "240x160"}));
}

// Publishes five times into one SITE. Each step depends on what the one before left there, so the
// expected counts hold only in this order.
void TestPublishThumbnails::publishingAgainKeepsAndFollowsThePictures()
{
    TestTree tree{"work/"};
    makeLake(tree);
    const QString site = tree.filePath(QStringLiteral("site"));
    const QStringList arguments{QStringLiteral("photos"), QStringLiteral("site")};
    QVERIFY(publish(arguments, tree.path()).exitCode == 0);
    const QStringList first = thumbnailsIn(site);
    // Dating the files back makes a rewrite visible even when it happens within the same second as
    // the first publish.
    for (const QString &name : first)
        QVERIFY(makeOld(site + QStringLiteral("/thumbnails/") + name));

    const PlacesRun again = publish(arguments, tree.path());
    // notes.jpg is skipped afresh on each run, so it stays in the skipped count throughout this
    // test.
    QVERIFY2(again.exitCode == 0 && again.standardError.contains("thumbnails: 0 made, 2 kept, 1 skipped, 0 removed"),
             again.standardError.constData());
    QCOMPARE(thumbnailsIn(site), first);
    for (const QString &name : first)
        QCOMPARE(modifiedSeconds(site + QStringLiteral("/thumbnails/") + name), qint64(978307200));

    // Another shore picture: a new thumbnail, the old one kept while the
    // previous version, which names it, may still be read.
    QString error;
    QVERIFY2(makePlainPicture(tree.filePath(QStringLiteral("photos/lake/shore.jpg")), error, QStringLiteral("300x300")),
             qPrintable(error));
    const PlacesRun changed = publish(arguments, tree.path());
    QVERIFY2(changed.standardError.contains("thumbnails: 1 made, 1 kept, 1 skipped, 0 removed"),
             changed.standardError.constData());
    // The new shore thumbnail, the old one and heron's.
    QCOMPARE(thumbnailsIn(site).size(), 3);
    QVERIFY(QFile::remove(tree.filePath(QStringLiteral("photos/lake/heron.jpg"))));
    const PlacesRun removed = publish(arguments, tree.path());
    QVERIFY2(removed.exitCode == 0, removed.standardError.constData());
    // Only the new shore thumbnail is still in use and counts as kept. The old one goes now, since
    // the version before this run no longer names it, while heron's stays for one more publish.
    // Skipped are notes.jpg and the deleted heron.jpg.
    QVERIFY2(removed.standardError.contains("thumbnails: 0 made, 1 kept, 2 skipped, 1 removed"),
             removed.standardError.constData());
    QVERIFY2(removed.standardError.contains("lake/heron.jpg: no thumbnail: could not be read"),
             removed.standardError.constData());
    // Nothing in the photos has changed, yet one thumbnail is removed: heron's, which the previous
    // version no longer names either.
    const PlacesRun last = publish(arguments, tree.path());
    QVERIFY2(last.standardError.contains("thumbnails: 0 made, 1 kept, 2 skipped, 1 removed"),
             last.standardError.constData());
    const QStringList left = thumbnailsIn(site);
    QCOMPARE(left.size(), 1);
    QVERIFY(loadSite(site).value(QStringLiteral("labels")).toArray().size() == 1);
    // The survivor must be the one the current labels load, not merely the right number of files.
    QVERIFY(labelsText(loadSite(site)).contains(QStringLiteral("thumbnails/") + left.first()));
}

void TestPublishThumbnails::noThumbnailsShowsThePictures()
{
    TestTree tree{"work/"};
    makeLake(tree);
    const QString site = tree.filePath(QStringLiteral("site"));
    const PlacesRun run = publish({QStringLiteral("--no-thumbnails"), QStringLiteral("photos"), QStringLiteral("site")},
                                  tree.path());
    QVERIFY2(run.exitCode == 0, run.standardError.constData());
    // Not even a line of zeros is printed, and the folder is not created either.
    QVERIFY(!run.standardError.contains("thumbnails: "));
    QVERIFY(!QFileInfo::exists(site + QStringLiteral("/thumbnails")));
    const QString labels = labelsText(loadSite(site));
    QVERIFY2(labels.contains(QLatin1String("src=\"../photos/lake/heron.jpg\"")), qPrintable(labels));
    // notes.jpg gets no placeholder here, although it is no picture.
    QVERIFY(!labels.contains(QLatin1String("nothumb")));
}

QTEST_GUILESS_MAIN(TestPublishThumbnails)
#include "tst_publish_thumbnails.moc"
