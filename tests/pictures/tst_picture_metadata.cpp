// Pictures made by the tools of picture_maker.h, read back by the
// metadata stage: positions in every hemisphere and on the meridians that
// trip sign and range checks, the fallbacks of date and title, and files
// that must be skipped with their reason, never crash the reader.

#include "picture_maker.h"
#include "pictures/picture_metadata.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>

Q_DECLARE_METATYPE(PictureSkip)

namespace {

const QString latitudeRef = QStringLiteral("Exif.GPSInfo.GPSLatitudeRef");

QStringList operator+(const QStringList &commands, const char *command)
{
    return QStringList(commands) << QString::fromUtf8(command);
}

QDateTime wallClock(int year, int month, int day, int hour = 0, int minute = 0, int second = 0)
{
    return QDateTime(QDate(year, month, day), QTime(hour, minute, second), Qt::UTC);
}

const QStringList budapest = gpsCommands(QStringLiteral("N"), QStringLiteral("47/1 29/1 3000/100"),
                                         QStringLiteral("E"), QStringLiteral("19/1 2/1 24/1"));

}

class TestPictureMetadata : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void readsPicture_data();
    void readsPicture();
    void truncatedAnywhereIsSkippedNotFatal_data();
    void truncatedAnywhereIsSkippedNotFatal();
    void largeHeicKeepsItsPosition();
    void readsFromFolderDescriptor();
    void entriesThatAreNoFilesAreNotReadable();
    void pictureFileNames_data();
    void pictureFileNames();

private:
    QTemporaryDir folder;
};

void TestPictureMetadata::initTestCase()
{
    const QString missing = missingPictureTool();
    if (!missing.isEmpty())
        QSKIP(qPrintable(missing + QStringLiteral(" is not installed (tools/run-tests installs it)")));
    QVERIFY(folder.isValid());
}

void TestPictureMetadata::readsPicture_data()
{
    QTest::addColumn<QString>("fileName");    // its extension gives the format
    QTest::addColumn<QStringList>("tags");     // exiv2 commands
    QTest::addColumn<QByteArray>("bytes");     // written instead of a picture when not empty
    QTest::addColumn<PictureSkip>("skip");
    QTest::addColumn<double>("latitude");
    QTest::addColumn<double>("longitude");
    QTest::addColumn<QDateTime>("taken");
    QTest::addColumn<QString>("title");

    const double budapestLatitude = 47 + 29 / 60.0 + 30 / 3600.0;
    const double budapestLongitude = 19 + 2 / 60.0 + 24 / 3600.0;
    const QDateTime none;

    QTest::newRow("north east, with date and XMP title")
        << "ne.jpg"
        << (budapest + "set Exif.Photo.DateTimeOriginal 2009:06:03 10:11:12"
                     + "set Exif.Image.DateTime 2010:01:01 00:00:00"
                     + "set Xmp.dc.title lang=x-default Chain Bridge"
                     + "set Exif.Image.ImageDescription Not this one")
        << QByteArray() << PictureSkip::None << budapestLatitude << budapestLongitude
        << wallClock(2009, 6, 3, 10, 11, 12) << "Chain Bridge";
    QTest::newRow("south west")
        << "sw.jpg"
        << gpsCommands(QStringLiteral("S"), QStringLiteral("34/1 36/1 0/1"), QStringLiteral("W"),
                       QStringLiteral("58/1 22/1 3000/100"))
        << QByteArray() << PictureSkip::None << -(34 + 36 / 60.0) << -(58 + 22 / 60.0 + 30 / 3600.0) << none
        << QString();
    QTest::newRow("prime meridian, west of it by nothing")
        << "greenwich.jpg"
        << gpsCommands(QStringLiteral("N"), QStringLiteral("51/1 28/1 40/1"), QStringLiteral("W"),
                       QStringLiteral("0/1 0/1 0/1"))
        << QByteArray() << PictureSkip::None << 51 + 28 / 60.0 + 40 / 3600.0 << 0.0 << none << QString();
    QTest::newRow("180th meridian from the east")
        << "fiji-east.jpg"
        << gpsCommands(QStringLiteral("S"), QStringLiteral("16/1 30/1 0/1"), QStringLiteral("E"),
                       QStringLiteral("180/1 0/1 0/1"))
        << QByteArray() << PictureSkip::None << -16.5 << 180.0 << none << QString();
    QTest::newRow("180th meridian from the west")
        << "fiji-west.jpg"
        << gpsCommands(QStringLiteral("S"), QStringLiteral("16/1 30/1 0/1"), QStringLiteral("W"),
                       QStringLiteral("180/1 0/1 0/1"))
        << QByteArray() << PictureSkip::None << -16.5 << -180.0 << none << QString();
    QTest::newRow("decimal degrees in one rational")
        << "one-rational.jpg"
        << gpsCommands(QStringLiteral("n"), QStringLiteral("4750/100"), QStringLiteral("w"),
                       QStringLiteral("12345/1000"))
        << QByteArray() << PictureSkip::None << 47.5 << -12.345 << none << QString();
    QTest::newRow("date from Image.DateTime, title from the description")
        << "fallback.jpg"
        << (budapest + "set Exif.Image.DateTime 2010:02:03 04:05:06"
                     + "set Exif.Image.ImageDescription   Harbour at dusk  ")
        << QByteArray() << PictureSkip::None << budapestLatitude << budapestLongitude
        << wallClock(2010, 2, 3, 4, 5, 6) << "Harbour at dusk";
    QTest::newRow("a blank original date falls back")
        << "blank-date.jpg"
        << (budapest + "set Exif.Photo.DateTimeOriginal     :  :     :  :  " + "set Exif.Image.DateTime 2010:02:03 04:05:06")
        << QByteArray() << PictureSkip::None << budapestLatitude << budapestLongitude
        << wallClock(2010, 2, 3, 4, 5, 6) << QString();
    QTest::newRow("date from XMP, its offset left as written")
        << "xmp-date.jpg" << (budapest + "set Xmp.xmp.CreateDate 2011-12-31T23:30:00+05:00")
        << QByteArray() << PictureSkip::None << budapestLatitude << budapestLongitude
        << wallClock(2011, 12, 31, 23, 30) << QString();
    QTest::newRow("dates without a time: EXIF's read, XMP's year alone is none")
        << "day-only.jpg" << (budapest + "set Exif.Image.DateTime 2010:02:03" + "set Xmp.xmp.CreateDate 2011")
        << QByteArray() << PictureSkip::None << budapestLatitude << budapestLongitude << wallClock(2010, 2, 3)
        << QString();
    QTest::newRow("an impossible EXIF date falls back to XMP's day")
        << "xmp-day.jpg"
        << (budapest + "set Exif.Photo.DateTimeOriginal 2010:02:30 10:00:00" + "set Xmp.photoshop.DateCreated 2011-05-06")
        << QByteArray() << PictureSkip::None << budapestLatitude << budapestLongitude << wallClock(2011, 5, 6)
        << QString();
    QTest::newRow("UTF-8 description")
        << "utf8.jpg" << (budapest + "set Exif.Image.ImageDescription Széchenyi fürdő")
        << QByteArray() << PictureSkip::None << budapestLatitude << budapestLongitude << none
        << QStringLiteral("Széchenyi fürdő");
    QTest::newRow("PNG")
        << "tagged.png"
        << (budapest + "set Exif.Photo.DateTimeOriginal 2012:07:08 09:10:11" + "set Xmp.dc.title lang=x-default Parliament")
        << QByteArray() << PictureSkip::None << budapestLatitude << budapestLongitude
        << wallClock(2012, 7, 8, 9, 10, 11) << "Parliament";
    QTest::newRow("TIFF")
        << "tagged.tif" << (budapest + "set Exif.Photo.DateTimeOriginal 2013:01:02 03:04:05")
        << QByteArray() << PictureSkip::None << budapestLatitude << budapestLongitude
        << wallClock(2013, 1, 2, 3, 4, 5) << QString();
    QTest::newRow("WebP")
        << "tagged.webp" << (budapest + "set Xmp.dc.title lang=x-default Danube")
        << QByteArray() << PictureSkip::None << budapestLatitude << budapestLongitude << none << "Danube";
    QTest::newRow("HEIC")
        << "tagged.heic"
        << (budapest + "set Exif.Photo.DateTimeOriginal 2021:05:06 07:08:09" + "set Xmp.dc.title lang=x-default Castle hill")
        << QByteArray() << PictureSkip::None << budapestLatitude << budapestLongitude
        << wallClock(2021, 5, 6, 7, 8, 9) << "Castle hill";
    QTest::newRow("HEIC without GPS")
        << "plain.heic" << QStringList{"set Exif.Photo.DateTimeOriginal 2021:05:06 07:08:09"}
        << QByteArray() << PictureSkip::NoGps << 0.0 << 0.0 << wallClock(2021, 5, 6, 7, 8, 9) << QString();

    QTest::newRow("no GPS, still its date")
        << "no-gps.jpg" << QStringList{"set Exif.Photo.DateTimeOriginal 2009:06:03 10:11:12"}
        << QByteArray() << PictureSkip::NoGps << 0.0 << 0.0 << wallClock(2009, 6, 3, 10, 11, 12) << QString();
    QTest::newRow("latitude without longitude")
        << "half.jpg" << budapest.mid(0, 2) << QByteArray() << PictureSkip::NoGps << 0.0 << 0.0 << none << QString();
    QTest::newRow("zero denominator")
        << "zero.jpg"
        << gpsCommands(QStringLiteral("N"), QStringLiteral("47/1 29/0 0/1"), QStringLiteral("E"),
                       QStringLiteral("19/1 2/1 24/1"))
        << QByteArray() << PictureSkip::ZeroDenominator << 0.0 << 0.0 << none << QString();
    QTest::newRow("no hemisphere")
        << "no-ref.jpg" << budapest.mid(1) << QByteArray() << PictureSkip::BadGps << 0.0 << 0.0 << none << QString();
    QTest::newRow("latitude beyond the pole")
        << "pole.jpg"
        << gpsCommands(QStringLiteral("N"), QStringLiteral("90/1 0/1 1/1"), QStringLiteral("E"),
                       QStringLiteral("19/1 2/1 24/1"))
        << QByteArray() << PictureSkip::BadGps << 0.0 << 0.0 << none << QString();
    QTest::newRow("coordinate stored as text")
        << "text-gps.jpg"
        << (QStringList(budapest) << "set Exif.GPSInfo.GPSLatitude Ascii 47.5")
        << QByteArray() << PictureSkip::BadGps << 0.0 << 0.0 << none << QString();
    QTest::newRow("0,0 as written without a fix")
        << "null.jpg"
        << gpsCommands(QStringLiteral("N"), QStringLiteral("0/1 0/1 0/1"), QStringLiteral("E"),
                       QStringLiteral("0/1 0/1 0/1"))
        << QByteArray() << PictureSkip::NullPosition << 0.0 << 0.0 << none << QString();
    QTest::newRow("text named like a picture")
        << "notes.jpg" << QStringList() << QByteArray("Lake shore;2009.06.03;47.5,19.0\n")
        << PictureSkip::NotAPicture << 0.0 << 0.0 << none << QString();
    QTest::newRow("JPEG marker and nothing else")
        << "stub.jpg" << QStringList() << QByteArray("\xff\xd8\xff", 3)
        << PictureSkip::Damaged << 0.0 << 0.0 << none << QString();
    // Found by fuzz_picture: exiv2's QuickTime reader never ends on it.
    QTest::newRow("damaged video named like a picture")
        << "video.jpg" << QStringList()
        << QByteArray::fromBase64("BAAAHGZ0eXBoZWmJRwAAY04AUA0KGgovAAANSUhEw7r3jgF1dZ7hGB5HUFNJbmbhUj3vZnbnQS+sWAnxLUJ6KLH6RAAAHMsM27cVYAAUbWlm")
        << PictureSkip::NotAPicture << 0.0 << 0.0 << none << QString();
    QTest::newRow("HEIF brand and nothing else")
        << "stub.heic" << QStringList() << QByteArray("\0\0\0\x18" "ftypheic\0\0\0\0mif1heic", 24)
        << PictureSkip::Damaged << 0.0 << 0.0 << none << QString();
}

void TestPictureMetadata::readsPicture()
{
    QFETCH(QString, fileName);
    QFETCH(QStringList, tags);
    QFETCH(QByteArray, bytes);
    QFETCH(PictureSkip, skip);

    const QString path = folder.filePath(fileName);
    QString error;
    if (bytes.isEmpty()) {
        QVERIFY2(makeTaggedPicture(path, tags, error), qPrintable(error));
    } else {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size());
    }

    const PictureMetadata picture = readPictureMetadata(path);
    QCOMPARE(picture.skip, skip);
    QCOMPARE(picture.hasPosition(), skip == PictureSkip::None);
    if (picture.hasPosition()) {
        QFETCH(double, latitude);
        QFETCH(double, longitude);
        QVERIFY2(std::fabs(picture.latitude - latitude) < 1e-9, qPrintable(QString::number(picture.latitude, 'f', 9)));
        QVERIFY2(std::fabs(picture.longitude - longitude) < 1e-9, qPrintable(QString::number(picture.longitude, 'f', 9)));
        // A negative zero would be written "-0.000000".
        QVERIFY(!std::signbit(picture.longitude) || picture.longitude != 0);
    }
    QTEST(picture.taken, "taken");
    QTEST(picture.title, "title");
}

void TestPictureMetadata::truncatedAnywhereIsSkippedNotFatal_data()
{
    QTest::addColumn<QString>("fileName");
    QTest::newRow("JPEG") << "cut.jpg";
    QTest::newRow("PNG") << "cut.png";
    QTest::newRow("HEIC") << "cut.heic";
}

// Every length short of the metadata's end: never a crash, never a
// position read from a partial block.
void TestPictureMetadata::truncatedAnywhereIsSkippedNotFatal()
{
    QFETCH(QString, fileName);
    const QString whole = folder.filePath(QStringLiteral("whole-") + fileName);
    QString error;
    QVERIFY2(makeTaggedPicture(whole, budapest + "set Xmp.dc.title lang=x-default Far too long a title to fit", error),
             qPrintable(error));
    QFile source(whole);
    QVERIFY(source.open(QIODevice::ReadOnly));
    const QByteArray bytes = source.readAll();
    QCOMPARE(readPictureMetadata(whole).skip, PictureSkip::None);

    const QString cut = folder.filePath(fileName);
    int positions = 0;
    for (qsizetype length = 0; length < bytes.size(); ++length) {
        QFile file(cut);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        QCOMPARE(file.write(bytes.left(length)), length);
        file.close();
        const PictureMetadata picture = readPictureMetadata(cut);
        if (picture.hasPosition()) {
            ++positions;
            QVERIFY(std::fabs(picture.latitude - (47 + 29 / 60.0 + 30 / 3600.0)) < 1e-9);
        }
    }
    // Cuts in the metadata must be skipped: at most the image data may go.
    QVERIFY2(positions < bytes.size() / 2, qPrintable(QString::number(positions)));
}

// The HEIF reader keeps libheif from reading large image data; the blocks
// after that data must still read as written.
void TestPictureMetadata::largeHeicKeepsItsPosition()
{
    const QString path = folder.filePath(QStringLiteral("large.heic"));
    QString error;
    QVERIFY2(makeTaggedPicture(path, budapest + "set Exif.Photo.DateTimeOriginal 2021:05:06 07:08:09", error,
                               QStringLiteral("640x480")),
             qPrintable(error));
    QVERIFY2(QFileInfo(path).size() > 128 * 1024, "the picture is too small to hold large image data");
    const PictureMetadata picture = readPictureMetadata(path);
    QCOMPARE(picture.skip, PictureSkip::None);
    QVERIFY(std::fabs(picture.latitude - (47 + 29 / 60.0 + 30 / 3600.0)) < 1e-9);
    QCOMPARE(picture.taken, wallClock(2021, 5, 6, 7, 8, 9));
}

void TestPictureMetadata::readsFromFolderDescriptor()
{
    const QString sub = folder.filePath(QStringLiteral("by-descriptor"));
    QVERIFY(QDir().mkpath(sub));
    QString error;
    QVERIFY2(makeTaggedPicture(sub + QStringLiteral("/IMG 1.JPG"), budapest, error), qPrintable(error));
    const int fd = ::open(QFile::encodeName(sub).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    QVERIFY(fd >= 0);
    const PictureMetadata picture = readPictureMetadataAt(fd, QByteArrayLiteral("IMG 1.JPG"));
    const PictureMetadata missing = readPictureMetadataAt(fd, QByteArrayLiteral("missing.jpg"));
    ::close(fd);
    QCOMPARE(picture.skip, PictureSkip::None);
    QVERIFY(std::fabs(picture.longitude - (19 + 2 / 60.0 + 24 / 3600.0)) < 1e-9);
    QCOMPARE(missing.skip, PictureSkip::NotReadable);
}

// A pipe would block a plain open forever; a folder has no bytes to read.
void TestPictureMetadata::entriesThatAreNoFilesAreNotReadable()
{
    const QString pipe = folder.filePath(QStringLiteral("pipe.jpg"));
    QCOMPARE(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    QCOMPARE(readPictureMetadata(pipe).skip, PictureSkip::NotReadable);
    const QString sub = folder.filePath(QStringLiteral("album.jpg"));
    QVERIFY(QDir().mkpath(sub));
    QCOMPARE(readPictureMetadata(sub).skip, PictureSkip::NotReadable);
}

void TestPictureMetadata::pictureFileNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("picture");
    QTest::newRow("jpg") << "a.jpg" << true;
    QTest::newRow("upper case") << "IMG_0001.JPEG" << true;
    QTest::newRow("heic") << "IMG_0002.HEIC" << true;
    QTest::newRow("raw") << "DSC_0003.NEF" << true;
    QTest::newRow("two dots") << "a.b.png" << true;
    QTest::newRow("location file") << "location.info" << false;
    QTest::newRow("video") << "clip.mov" << false;
    QTest::newRow("no extension") << "jpg" << false;
    QTest::newRow("extension alone") << ".jpg" << false;
    QTest::newRow("extension as a prefix") << "a.jpgx" << false;
}

void TestPictureMetadata::pictureFileNames()
{
    QFETCH(QString, name);
    QTEST(isPictureFileName(name), "picture");
}

QTEST_GUILESS_MAIN(TestPictureMetadata)
#include "tst_picture_metadata.moc"
