// The thumbnail pass on pictures made by Debian's tools, its thumbnails
// read back by vipsheader and the exiv2 command: each format we show gives
// an upright sRGB JPEG of at most 240 px that holds no metadata; bad
// pictures are skipped and counted; a second pass keeps what is unchanged;
// the result does not depend on the number of threads; the pixel budget
// holds.

#include "picture_maker.h"
#include "thumbnails/thumbnail_pass.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <map>

// addColumn and QFETCH carry a table's values by their registered meta type, so the enum needs one
// before it can be a column of the bad picture rows.
Q_DECLARE_METATYPE(ThumbnailSkip)

namespace {

// Returns standard output followed by standard error as one text, so a search covers a tool's
// warnings as well as its answer. exitCode is written only when the caller passes a pointer.
QString runTool(const QString &program, const QStringList &arguments, int *exitCode = nullptr)
{
    QProcess process;
    process.start(program, arguments);
    // The wait ends after 60 seconds at the latest; the text returned is then whatever had arrived
    // by that time.
    process.waitForFinished(60000);
    if (exitCode != nullptr)
        *exitCode = process.exitCode();
    return QString::fromLocal8Bit(process.readAllStandardOutput() + process.readAllStandardError());
}

// True only when convert ran and ended with 0: QProcess::execute gives a negative number for a
// program that does not start or crashes, which counts as a failure here too.
bool convert(const QStringList &arguments)
{
    return QProcess::execute(QStringLiteral("convert"), arguments) == 0;
}

// "WIDTHxHEIGHT uchar, 3 bands, srgb" as vipsheader reads the file.
QString headerOf(const QString &path)
{
    // A line such as "/t/a.jpg: 240x160 uchar, 3 bands, srgb, jpegload" is cut after its first ":
    // ", and sections 0 to 2 between commas are kept, which drops the loader's name. The path
    // itself must therefore hold no ": ".
    const QString line = runTool(QStringLiteral("vipsheader"), {path}).trimmed();
    return line.mid(line.indexOf(QLatin1String(": ")) + 2).section(QLatin1Char(','), 0, 2);
}

// Every file of a folder with its bytes.
std::map<QString, QByteArray> contentsOf(const QString &folder)
{
    // A map sorted by name, so two folders compare equal with == exactly when their names and
    // bytes agree, whatever order the files were listed in.
    std::map<QString, QByteArray> contents;
    // Hidden files are listed too, so that a leftover whose name begins with a dot makes two
    // folders differ.
    for (const QString &name : QDir(folder).entryList(QDir::Files | QDir::Hidden)) {
        QFile file(QDir(folder).filePath(name));
        if (file.open(QIODevice::ReadOnly))
            contents[name] = file.readAll();
    }
    return contents;
}

// Modification time in nanoseconds since 1970, or -1 when the file cannot be examined. Whole
// seconds would hide a rewrite made within the same second.
qint64 modifiedNs(const QString &path)
{
    struct stat status;
    if (::stat(QFile::encodeName(path).constData(), &status) != 0)
        return -1;
    return qint64(status.st_mtim.tv_sec) * 1'000'000'000 + status.st_mtim.tv_nsec;
}

// Back to 2001, so that any rewrite shows in the time.
bool makeOld(const QString &path)
{
    // utimes takes the access time first and the modification time second; both get the same whole
    // second, so files aged here share one time that modifiedNs can compare.
    const struct timeval times[2] = {{978307200, 0}, {978307200, 0}};
    return ::utimes(QFile::encodeName(path).constData(), times) == 0;
}

// Adds up the counters of all skip reasons. The counters are indexed by the number of the
// ThumbnailSkip value, and the slot of None has to stay at zero: a run over two good pictures and
// a bad one is expected to sum to 1.
std::size_t skippedOf(const ThumbnailRun &run)
{
    std::size_t skipped = 0;
    for (std::size_t count : run.skipped)
        skipped += count;
    return skipped;
}

// Runs both steps of a pass, makeThumbnails and then finishThumbnails, the way the tests here need
// them. Pictures are reported in run.pictures in the order of the list, so a test finds an outcome
// by its index.
ThumbnailRun passOver(const QStringList &pictures, const QString &folder, unsigned threads = 0,
                      std::int64_t pixelBudget = ThumbnailSettings().pixelBudget)
{
    ThumbnailSettings settings;
    settings.threads = threads;
    settings.pixelBudget = pixelBudget;
    ThumbnailRun run = makeThumbnails(pictures, folder, settings);
    std::size_t removed = 0;
    QString error;
    // The second step runs only after a first one that was written. Its failure is folded into the
    // same written and error fields, so a test has one flag to check for the whole pass.
    if (run.written && !finishThumbnails(run, folder, removed, error)) {
        run.written = false;
        run.error = error;
    }
    return run;
}

// A PNG whose header claims 100,000 x 100,000 pixels over a few rows of data.
QByteArray decompressionBomb()
{
    // PNG stores numbers with the highest byte first: 100000 is 0x000186a0 and becomes the bytes
    // 00 01 86 a0.
    auto bigEndian = [](quint32 value) {
        QByteArray bytes;
        for (int shift = 24; shift >= 0; shift -= 8)
            bytes += char((value >> shift) & 0xff);
        return bytes;
    };
    // PNG's CRC-32, bit by bit: a valid header, so that its size alone refuses it.
    auto crc = [](const QByteArray &bytes) {
        // The register starts with all bits set and is inverted at the end, as PNG's checksum
        // asks; an empty input gives 0.
        quint32 value = 0xffffffffu;
        for (const char byte : bytes) {
            value ^= quint8(byte);
            // Handles one bit a round, lowest first. 0u - (value & 1u) is all ones when the lowest
            // bit is set and zero otherwise, so the polynomial is mixed in only for a set bit,
            // without a branch.
            for (int bit = 0; bit < 8; ++bit)
                value = (value >> 1) ^ (0xedb88320u & (0u - (value & 1u)));
        }
        return ~value;
    };
    // A chunk is length, type, data and checksum. The length counts the data alone, while the
    // checksum covers type and data together; mixing these up would make the file damaged instead
    // of too large.
    auto chunk = [&](const QByteArray &type, const QByteArray &data) {
        return bigEndian(quint32(data.size())) + type + data + bigEndian(crc(type + data));
    };
    // Four bytes each for width and height and five more make the 13 bytes of an IHDR chunk. The
    // claimed size is 10,000,000,000 pixels, more than a 32-bit count can hold.
    const QByteArray header = bigEndian(100000) + bigEndian(100000) + QByteArray::fromHex("0802000000");
    // The 64 letters in IDAT are no compressed stream, so a decoder that got as far as the data
    // would fail on it. The expected TooLarge can thus come only from judging the size before
    // decoding.
    return QByteArray::fromHex("89504e470d0a1a0a") + chunk("IHDR", header) + chunk("IDAT", QByteArray(64, 'x'))
         + chunk("IEND", {});
}

}

// The tests share one temporary folder and the picture made in initTestCase, and nothing else:
// each works under names of its own inside that folder, so they can run singly or in another
// order.
class TestThumbnails : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void formatsGiveSmallUprightThumbnails_data();
    void formatsGiveSmallUprightThumbnails();
    void badPicturesAreSkippedAndCounted_data();
    void badPicturesAreSkippedAndCounted();
    void secondPassKeepsUnchangedAndFollowsChanges();
    void sameThumbnailsOnAnyThreadCount();
    void pixelBudgetCapsDecodesAtOnce();
    void unwritableFolderFailsTheRun();

private:
    // Removed with everything in it when the test object goes away, so paths below it must not be
    // used beyond that.
    QTemporaryDir folder;
    QString good; // a plain JPEG of 600 x 400
};

void TestThumbnails::initTestCase()
{
    QVERIFY(folder.isValid());
    // A QSKIP inside initTestCase skips the whole class, so a machine without the tools reports
    // skipped tests rather than failures.
    if (const QString tool = missingPictureTool(); !tool.isEmpty())
        QSKIP(qPrintable(tool + QStringLiteral(" is not installed")));
    for (const char *tool : {"vipsheader"})
        if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
            QSKIP("vipsheader is not installed (libvips-tools)");
    good = folder.filePath(QStringLiteral("good.jpg"));
    QString error;
    QVERIFY2(makePlainPicture(good, error, QStringLiteral("600x400")), qPrintable(error));
}

// The headers follow from fitting the picture into 240 x 240 with its proportions kept: 600 x 400
// is scaled by 0.4 to 240 x 160. "uchar, 3 bands, srgb" is expected in each row, whatever depth,
// bands or colour space the picture began with.
void TestThumbnails::formatsGiveSmallUprightThumbnails_data()
{
    QTest::addColumn<QString>("name");
    // ImageMagick's arguments that draw it; empty for the rows made below.
    QTest::addColumn<QStringList>("drawing");
    QTest::addColumn<QString>("header");
    const QString fractal = QStringLiteral("plasma:fractal");
    QTest::newRow("jpeg landscape") << "a.jpg" << QStringList{"-size", "600x400", fractal} << "240x160 uchar, 3 bands, srgb";
    // Stored as 600 x 400 with a tag that asks for a quarter turn, so it is seen as 400 x 600 and
    // its thumbnail is 160 x 240. Ignoring the tag would give 240 x 160.
    QTest::newRow("jpeg orientation 6 is portrait") << "turned.jpg" << QStringList() << "160x240 uchar, 3 bands, srgb";
    QTest::newRow("png with transparency") << "a.png"
                                           << QStringList{"-size", "400x300", "xc:none", "-fill", "red", "-draw",
                                                          "circle 200 150 200 60"}
                                           << "240x180 uchar, 3 bands, srgb";
    // The height is the longer side here: 240 / 500 is 0.48, and 300 x 0.48 is 144. The row also
    // covers going from 16 bits to 8 and from one grey band to three.
    QTest::newRow("grey 16-bit tiff") << "a.tif" << QStringList{"-size", "300x500", "gradient:", "-depth", "16"}
                                      << "144x240 uchar, 3 bands, srgb";
    QTest::newRow("gif") << "a.gif" << QStringList{"-size", "480x240", "gradient:red-blue"} << "240x120 uchar, 3 bands, srgb";
    QTest::newRow("webp") << "a.webp" << QStringList{"-size", "480x480", fractal} << "240x240 uchar, 3 bands, srgb";
    QTest::newRow("cmyk jpeg") << "cmyk.jpg" << QStringList{"-size", "480x360", fractal, "-colorspace", "CMYK"}
                               << "240x180 uchar, 3 bands, srgb";
    // Pictures are only ever shrunk: 100 x 80 already fits and must not be blown up to 240 x 192.
    QTest::newRow("smaller than a thumbnail stays its size") << "small.png" << QStringList{"-size", "100x80", fractal}
                                                             << "100x80 uchar, 3 bands, srgb";
    // At exactly 240 x 240 nothing is scaled, so no averaging softens the noise. This makes it the
    // hardest row for the file size limit checked in the test.
    QTest::newRow("colour noise, the most detail a thumbnail holds")
        << "noise.png" << QStringList{"-size", "240x240", "xc:", "+noise", "Random"} << "240x240 uchar, 3 bands, srgb";
    QTest::newRow("heic") << "a.heic" << QStringList() << "240x180 uchar, 3 bands, srgb";
    // The preview is 320 x 240 and the main picture only 64 x 48. As small pictures keep their
    // size, 240x180 shows that the preview was the one used.
    QTest::newRow("raw file's preview") << "a.nef" << QStringList() << "240x180 uchar, 3 bands, srgb";
}

// Makes the row's picture, puts private tags in it, runs a pass over it alone and then examines
// the thumbnail with outside tools, so that the pass is not judged by its own reading of the file.
void TestThumbnails::formatsGiveSmallUprightThumbnails()
{
    QFETCH(QString, name);
    QFETCH(QStringList, drawing);
    QFETCH(QString, header);
    const QString path = folder.filePath(name);
    // Tags a thumbnail must not carry: a position, a camera serial, XMP.
    const QStringList private_ = gpsCommands(47.5, 19.04)
                              << QStringLiteral("set Exif.Photo.BodySerialNumber SN123456")
                              << QStringLiteral("set Xmp.dc.title Secret place");
    QString error;
    if (!drawing.isEmpty()) {
        // convert takes the output path as its last argument and picks the format from the name's
        // ending, so the row's name decides which format is tested.
        QVERIFY(convert(QStringList(drawing) << path));
        // GIF holds no EXIF, and exiv2 writes none there.
        if (!name.endsWith(QLatin1String(".gif")))
            QVERIFY2(tagPicture(path, private_, error), qPrintable(error));
    } else if (name == QLatin1String("turned.jpg")) {
        QVERIFY2(makeTaggedPicture(path, QStringList(private_) << QStringLiteral("set Exif.Image.Orientation 6"), error,
                                   QStringLiteral("600x400")),
                 qPrintable(error));
    } else if (name == QLatin1String("a.heic")) {
        QVERIFY2(makeTaggedPicture(path, private_, error, QStringLiteral("640x480")), qPrintable(error));
    } else {
        // A TIFF under a raw name, with a 320 x 240 JPEG preview in its EXIF.
        QVERIFY(convert({QStringLiteral("-size"), QStringLiteral("64x48"), QStringLiteral("gradient:"),
                         QStringLiteral("tiff:") + path}));
        // exiv2 -it takes the preview from a file beside the picture, named after it with
        // "-thumb.jpg" in place of the ending: a.nef needs a-thumb.jpg. The file has to exist
        // before exiv2 runs.
        const QString preview = folder.filePath(QStringLiteral("a-thumb.jpg"));
        QVERIFY(convert({QStringLiteral("-size"), QStringLiteral("320x240"), QStringLiteral("plasma:fractal"), preview}));
        QCOMPARE(QProcess::execute(QStringLiteral("exiv2"), {QStringLiteral("-it"), path}), 0);
        QVERIFY2(tagPicture(path, private_, error), qPrintable(error));
    }
    // A thumbnail folder for each row: nothing from an earlier row can be kept, so made must be 1.
    const QString thumbnails = folder.filePath(QStringLiteral("thumbs-") + name);
    const ThumbnailRun run = passOver({path}, thumbnails);
    QVERIFY2(run.written, qPrintable(run.error));
    QCOMPARE(run.pictures.size(), size_t(1));
    QCOMPARE(run.pictures[0].skip, ThumbnailSkip::None);
    QCOMPARE(run.made, size_t(1));
    const QString thumbnail = QDir(thumbnails).filePath(run.pictures[0].thumbnail);
    QCOMPARE(headerOf(thumbnail), header);
    // The size reported in the outcome has to match the one vipsheader reads from the file:
    // section 0 of "240x160 uchar, 3 bands, srgb" by spaces is "240x160".
    QCOMPARE(QStringLiteral("%1x%2").arg(run.pictures[0].width).arg(run.pictures[0].height), header.section(' ', 0, 0));
    // At most 40,960 bytes, in the noise row as well.
    QVERIFY(QFileInfo(thumbnail).size() <= 40 * 1024);
    // exiv2 finds the tags in the picture and none in its thumbnail.
    if (!name.endsWith(QLatin1String(".gif")))
        QVERIFY(runTool(QStringLiteral("exiv2"), {QStringLiteral("-pa"), path}).contains(QLatin1String("SN123456")));
    int status = 0;
    const QString tags = runTool(QStringLiteral("exiv2"), {QStringLiteral("-pa"), thumbnail}, &status);
    // "GPS" is part of the key names exiv2 prints for a position, so any position tag left over
    // would match, whatever its value. The other two look for the values written above.
    QVERIFY2(!tags.contains(QLatin1String("GPS")) && !tags.contains(QLatin1String("SN123456"))
                 && !tags.contains(QLatin1String("Secret")),
             qPrintable(tags));
    // exiv2 -pS lists the segments of a JPEG. EXIF and XMP live in APP1 and a colour profile in
    // APP2, so neither segment may appear, not even one without any tags.
    const QString profile = runTool(QStringLiteral("exiv2"), {QStringLiteral("-pS"), thumbnail});
    QVERIFY2(!profile.contains(QLatin1String("APP1")) && !profile.contains(QLatin1String("APP2")), qPrintable(profile));
    // The manifest names pictures by a hash, never by their path.
    QFile manifest(QDir(thumbnails).filePath(QStringLiteral("manifest.tsv")));
    QVERIFY(manifest.open(QIODevice::ReadOnly));
    // Each picture's path begins with the temporary folder's path, so looking for that one text
    // covers any path written out whole.
    const QByteArray listed = manifest.readAll();
    QVERIFY(!listed.contains(QFile::encodeName(folder.path())));
}

// Each name selects the branch below that makes the file, and most end like a picture, so that the
// content or the kind of entry has to give the reason and not the name.
void TestThumbnails::badPicturesAreSkippedAndCounted_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<ThumbnailSkip>("skip");
    QTest::newRow("empty") << "empty.jpg" << ThumbnailSkip::Empty;
    QTest::newRow("truncated jpeg") << "truncated.jpg" << ThumbnailSkip::Damaged;
    QTest::newRow("truncated png") << "truncated.png" << ThumbnailSkip::Damaged;
    QTest::newRow("text under a picture's name") << "notes.jpg" << ThumbnailSkip::NotAPicture;
    QTest::newRow("a format we do not show") << "drawing.jpg" << ThumbnailSkip::NotAPicture;
    QTest::newRow("decompression bomb") << "bomb.png" << ThumbnailSkip::TooLarge;
    // Reading /dev/zero never ends, so the entry has to be refused by its kind before any reading.
    QTest::newRow("link to a device") << "zero.jpg" << ThumbnailSkip::NotAFile;
    // Opening a pipe that nobody writes to blocks by default. A pass that tried it plainly would
    // hang here instead of failing.
    QTest::newRow("fifo") << "pipe.jpg" << ThumbnailSkip::NotAFile;
    QTest::newRow("folder") << "album.jpg" << ThumbnailSkip::NotAFile;
    QTest::newRow("missing") << "missing.jpg" << ThumbnailSkip::NotReadable;
    QTest::newRow("dangling link") << "gone.jpg" << ThumbnailSkip::NotReadable;
    QTest::newRow("raw file without a preview") << "plain.nef" << ThumbnailSkip::NoPreview;
    QTest::newRow("raw file whose preview is a cut HEIC") << "video.nef" << ThumbnailSkip::NoPreview;
    QTest::newRow("RW2 whose preview is a cut HEIC") << "video.rw2" << ThumbnailSkip::NoPreview;
}

void TestThumbnails::badPicturesAreSkippedAndCounted()
{
    QFETCH(QString, name);
    QFETCH(ThumbnailSkip, skip);
    // A folder for each row, with reason and name in its own name, so that helper files and
    // thumbnails of one row cannot change the counts of another.
    const QString sub = folder.filePath(QStringLiteral("bad-") + QString::number(int(skip)) + name);
    QVERIFY(QDir().mkpath(sub));
    const QString path = QDir(sub).filePath(name);
    // The system calls below take the name as bytes in the file system's encoding, not as a
    // QString.
    const QByteArray bytes = QFile::encodeName(path);
    QFile goodFile(good);
    QVERIFY(goodFile.open(QIODevice::ReadOnly));
    const QByteArray jpeg = goodFile.readAll();
    // True only when the whole content was taken. The file is closed as the lambda returns, so the
    // bytes are on disk before the pass reads them.
    auto write = [&](const QByteArray &content) {
        QFile file(path);
        return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
    };
    if (name == QLatin1String("empty.jpg"))
        QVERIFY(write({}));
    else if (name == QLatin1String("truncated.jpg"))
        QVERIFY(write(jpeg.left(jpeg.size() / 2)));
    else if (name == QLatin1String("truncated.png")) {
        const QString png = QDir(sub).filePath(QStringLiteral("whole.png"));
        QVERIFY(convert({good, png}));
        QFile whole(png);
        QVERIFY(whole.open(QIODevice::ReadOnly));
        // Keeps the first two thirds: the signature and the header stay whole, so the file is
        // still known as a PNG and fails only while its rows are decoded.
        QVERIFY(write(whole.readAll().chopped(whole.size() / 3)));
    } else if (name == QLatin1String("notes.jpg"))
        QVERIFY(write("Lake shore;2009.06.03;47.5,19.0\n"));
    else if (name == QLatin1String("drawing.jpg"))
        QVERIFY(write("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"10\" height=\"10\"/>\n"));
    else if (name == QLatin1String("bomb.png"))
        QVERIFY(write(decompressionBomb()));
    else if (name == QLatin1String("zero.jpg"))
        QCOMPARE(::symlink("/dev/zero", bytes.constData()), 0);
    else if (name == QLatin1String("pipe.jpg"))
        QCOMPARE(::mkfifo(bytes.constData(), 0600), 0);
    else if (name == QLatin1String("album.jpg"))
        QVERIFY(QDir().mkpath(path));
    else if (name == QLatin1String("gone.jpg"))
        QCOMPARE(::symlink("nowhere.jpg", bytes.constData()), 0);
    else if (name == QLatin1String("plain.nef"))
        QVERIFY(convert({QStringLiteral("-size"), QStringLiteral("64x48"), QStringLiteral("gradient:"),
                         QStringLiteral("tiff:") + path}));
    else if (name == QLatin1String("video.nef")) {
        // A TIFF whose EXIF preview is a cut HEIC, which exiv2 takes for a video.
        QVERIFY(convert({QStringLiteral("-size"), QStringLiteral("64x48"), QStringLiteral("gradient:"),
                         QStringLiteral("tiff:") + path}));
        QString error;
        // The name has to be video-thumb.jpg for exiv2 -it to find it beside video.nef; the ending
        // says nothing about the content, which is HEIC.
        QVERIFY2(makeCutHeic(good, QDir(sub).filePath(QStringLiteral("video-thumb.jpg")), error), qPrintable(error));
        QCOMPARE(QProcess::execute(QStringLiteral("exiv2"), {QStringLiteral("-it"), path}), 0);
    } else if (name == QLatin1String("video.rw2")) {
        const QString cut = QDir(sub).filePath(QStringLiteral("cut.heic"));
        QString error;
        QVERIFY2(makeCutHeic(good, cut, error), qPrintable(error));
        QFile cutFile(cut);
        QVERIFY(cutFile.open(QIODevice::ReadOnly));
        QVERIFY2(makeRw2(path, cutFile.readAll(), error), qPrintable(error));
    }
    // The bad picture among good ones: the run goes on past it.
    const ThumbnailRun run = passOver({good, path, good}, QDir(sub).filePath(QStringLiteral("thumbs")));
    QVERIFY2(run.written, qPrintable(run.error));
    QCOMPARE(run.pictures[1].skip, skip);
    QVERIFY(run.pictures[1].thumbnail.isEmpty());
    QCOMPARE(run.pictures[0].skip, ThumbnailSkip::None);
    QCOMPARE(run.pictures[2].thumbnail, run.pictures[0].thumbnail);
    // The good picture is listed twice but made once: both entries lead to the same thumbnail, so
    // two good outcomes count as 1.
    QCOMPARE(run.made, size_t(1));
    QCOMPARE(skippedOf(run), size_t(1));
    QCOMPARE(run.skipped[int(skip)], size_t(1));
    QVERIFY(thumbnailSkipLine(path, skip).startsWith(path + QStringLiteral(": no thumbnail: ")));
    // Only the good picture's thumbnail and the manifest are left.
    QCOMPARE(QDir(QDir(sub).filePath(QStringLiteral("thumbs"))).entryList(QDir::Files | QDir::Hidden).size(), 2);
}

// Four passes over the same list and folder, each relying on what the one before left behind;
// their order cannot be changed.
void TestThumbnails::secondPassKeepsUnchangedAndFollowsChanges()
{
    const QString sub = folder.filePath(QStringLiteral("incremental"));
    QVERIFY(QDir().mkpath(sub));
    QStringList pictures;
    QString error;
    for (const char *name : {"one.jpg", "two.png", "three.jpg"}) {
        pictures << QDir(sub).filePath(QString::fromLatin1(name));
        // The seed is the list's length after the append, 1, 2 and 3, so the three pictures differ
        // from each other.
        QVERIFY(convert({QStringLiteral("-size"), QStringLiteral("320x200"), QStringLiteral("-seed"),
                         QString::number(pictures.size()), QStringLiteral("plasma:fractal"), pictures.last()}));
    }
    const QString thumbnails = QDir(sub).filePath(QStringLiteral("thumbs"));
    const ThumbnailRun first = passOver(pictures, thumbnails);
    QCOMPARE(first.made, size_t(3));
    // Only the thumbnails are made old. A second pass that rewrote one, even with equal bytes,
    // would give it a present time.
    for (const PictureOutcome &outcome : first.pictures)
        QVERIFY(makeOld(QDir(thumbnails).filePath(outcome.thumbnail)));
    // One value serves for all the thumbnails, since makeOld gave them the same time.
    const qint64 old = modifiedNs(QDir(thumbnails).filePath(first.pictures[0].thumbnail));

    const ThumbnailRun second = passOver(pictures, thumbnails);
    QCOMPARE(second.made, size_t(0));
    QCOMPARE(second.kept, size_t(3));
    QCOMPARE(second.peakPixels, 0); // nothing was decoded
    for (std::size_t i = 0; i < 3; ++i) {
        QCOMPARE(second.pictures[i].thumbnail, first.pictures[i].thumbnail);
        QVERIFY(!second.pictures[i].made);
        QCOMPARE(modifiedNs(QDir(thumbnails).filePath(second.pictures[i].thumbnail)), old);
    }

    // A changed picture gets a new thumbnail, a removed one loses its own.
    QVERIFY(convert({QStringLiteral("-size"), QStringLiteral("320x200"), QStringLiteral("gradient:red-blue"),
                     pictures[0]}));
    // The path stays in the list, so the next pass meets a listed picture that is gone: it is
    // counted as NotReadable, and its thumbnail must disappear.
    QVERIFY(QFile::remove(pictures[2]));
    const ThumbnailRun third = passOver(pictures, thumbnails);
    // One made, one kept and one skipped account for the three entries.
    QCOMPARE(third.made, size_t(1));
    QCOMPARE(third.kept, size_t(1));
    QVERIFY(third.pictures[0].made);
    // A thumbnail's name changes with its picture, so the old file is not overwritten but has to
    // be removed, which the listing below checks.
    QVERIFY(third.pictures[0].thumbnail != first.pictures[0].thumbnail);
    QCOMPARE(third.pictures[2].skip, ThumbnailSkip::NotReadable);
    QCOMPARE(modifiedNs(QDir(thumbnails).filePath(third.pictures[1].thumbnail)), old);
    // Hidden files are included, so a temporary file left behind would fail the comparison.
    const QStringList left = QDir(thumbnails).entryList(QDir::Files | QDir::Hidden, QDir::Name);
    QStringList expected = {third.pictures[0].thumbnail, third.pictures[1].thumbnail, QStringLiteral("manifest.tsv")};
    expected.sort();
    QCOMPARE(left, expected);
    // A thumbnail deleted by hand is made again.
    QVERIFY(QFile::remove(QDir(thumbnails).filePath(third.pictures[1].thumbnail)));
    const ThumbnailRun fourth = passOver(pictures, thumbnails);
    // The picture and its manifest line are unchanged here, so keeping a thumbnail must also
    // depend on its file being there. It comes back under the same name.
    QCOMPARE(fourth.made, size_t(1));
    QVERIFY(QFileInfo::exists(QDir(thumbnails).filePath(third.pictures[1].thumbnail)));
}

void TestThumbnails::sameThumbnailsOnAnyThreadCount()
{
    const QString sub = folder.filePath(QStringLiteral("threads"));
    QVERIFY(QDir().mkpath(sub));
    QStringList pictures;
    for (int i = 0; i < 12; ++i) {
        // Every third picture is a PNG, beginning with p0.png. The sizes run from 300 x 500 to 740
        // x 280, from portrait to landscape, so the decodes take different times and can finish
        // out of order.
        pictures << QDir(sub).filePath(QStringLiteral("p%1.%2").arg(i).arg(i % 3 == 0 ? "png" : "jpg"));
        QVERIFY(convert({QStringLiteral("-size"), QStringLiteral("%1x%2").arg(300 + 40 * i).arg(500 - 20 * i),
                         QStringLiteral("-seed"), QString::number(i), QStringLiteral("plasma:fractal"), pictures.last()}));
    }
    // A missing picture and a second mention of p3.png make 14 entries, of which only 12 are made.
    // Both must come out the same when several threads meet them.
    pictures << QDir(sub).filePath(QStringLiteral("missing.jpg")) << pictures[3];
    // Two folders, so that the second run cannot keep what the first one made.
    const ThumbnailRun one = passOver(pictures, QDir(sub).filePath(QStringLiteral("one")), 1);
    const ThumbnailRun many = passOver(pictures, QDir(sub).filePath(QStringLiteral("many")), 6);
    QCOMPARE(one.made, size_t(12));
    QCOMPARE(many.made, size_t(12));
    for (std::size_t i = 0; i < one.pictures.size(); ++i)
        QCOMPARE(many.pictures[i].thumbnail, one.pictures[i].thumbnail);
    // Compares the manifests too, so neither the order in which threads finish nor the folder's
    // name may show in them.
    QVERIFY(contentsOf(QDir(sub).filePath(QStringLiteral("one")))
            == contentsOf(QDir(sub).filePath(QStringLiteral("many"))));
}

void TestThumbnails::pixelBudgetCapsDecodesAtOnce()
{
    const QString sub = folder.filePath(QStringLiteral("budget"));
    QVERIFY(QDir().mkpath(sub));
    QStringList pictures;
    // 500 x 400 is 200,000 pixels each. Two need 400,000 and fit into 450,000; a third would bring
    // the sum to 600,000.
    for (int i = 0; i < 8; ++i) {
        pictures << QDir(sub).filePath(QStringLiteral("p%1.png").arg(i));
        QVERIFY(convert({QStringLiteral("-size"), QStringLiteral("500x400"), QStringLiteral("-seed"), QString::number(i),
                         QStringLiteral("plasma:fractal"), pictures.last()}));
    }
    // Room for two of the 200,000-pixel PNGs at once, not three.
    const ThumbnailRun run = passOver(pictures, QDir(sub).filePath(QStringLiteral("thumbs")), 8, 450'000);
    QCOMPARE(run.made, size_t(8));
    QVERIFY(run.peakPixels <= 450'000);
    // The lower bound asks for one picture only, because whether two decodes really overlap
    // depends on timing.
    QVERIFY(run.peakPixels >= 200'000);
    // One larger than the whole budget still runs, alone.
    const ThumbnailRun alone = passOver(pictures, QDir(sub).filePath(QStringLiteral("alone")), 8, 1000);
    QCOMPARE(alone.made, size_t(8));
    // Each picture has 200,000 pixels but the peak equals the budget, so a picture counts for no
    // more than the whole budget. Two at once would show as a higher peak.
    QCOMPARE(alone.peakPixels, 1000);
}

// A plain file stands where the thumbnail folder's parent should be. Making a folder below it
// fails for root as well, which taking away permissions would not ensure.
void TestThumbnails::unwritableFolderFailsTheRun()
{
    const QString blocked = folder.filePath(QStringLiteral("blocked"));
    QFile file(blocked);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    const ThumbnailRun run = passOver({good}, blocked + QStringLiteral("/thumbs"));
    QVERIFY(!run.written);
    QVERIFY(run.error.contains(blocked));
}

QTEST_GUILESS_MAIN(TestThumbnails)
#include "tst_thumbnails.moc"
