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

#include <algorithm>
#include <cmath>
#include <vector>

// These tests write picture files, read them back through readPictureMetadata or
// readPictureMetadataAt, and compare skip reason, position, date and title with what was written.
// QTest calls each private slot in turn; a slot with a matching _data function runs once per row
// of that table, and the macro below lets PictureSkip be a column in it. Pictures come from tag
// commands handed to makeTaggedPicture, mostly the shared budapest list plus a few more. Most
// files go into one temporary folder, which initTestCase has to find usable before anything else
// runs.
Q_DECLARE_METATYPE(PictureSkip)

namespace {

const QString latitudeRef = QStringLiteral("Exif.GPSInfo.GPSLatitudeRef");

// Copies the list before appending, so the shared budapest constant stays as it is for the rows
// that follow. Returning a list lets calls chain, as in budapest + "set A" + "set B", and fromUtf8
// keeps accented text in a command intact.
QStringList operator+(const QStringList &commands, const char *command)
{
    return QStringList(commands) << QString::fromUtf8(command);
}

// An expected date is a clock reading without a zone. QDateTime compares instants, so fixing the
// reading to UTC keeps the comparison independent of the time zone of the machine that runs the
// tests.
QDateTime wallClock(int year, int month, int day, int hour = 0, int minute = 0, int second = 0)
{
    return QDateTime(QDate(year, month, day), QTime(hour, minute, second), Qt::UTC);
}

// 47° 29' 30" N, with the seconds written as 3000/100, and 19° 2' 24" E: 47.491667 and 19.04 in
// decimal degrees. The order of the commands matters, because rows below slice the list: mid(0, 2)
// has to leave the latitude and its letter, mid(1) has to drop that letter alone.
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
    void rw2IsReadThroughItsPreview_data();
    void rw2IsReadThroughItsPreview();
    void cameraDefaultsAreNoTitles_data();
    void cameraDefaultsAreNoTitles();
    void sidecarPositions_data();
    void sidecarPositions();
    void readsFromFolderDescriptor();
    void entriesThatAreNoFilesAreNotReadable();
    void pictureFileNames_data();
    void pictureFileNames();

private:
    // Shared by all tests but sidecarPositions, and deleted with its files when the test object
    // goes. Files stay between tests, so a new test should pick a name that no other one relies
    // on.
    QTemporaryDir folder;
};

void TestPictureMetadata::initTestCase()
{
    // A QSKIP in initTestCase skips every test of the class, so a machine without the tools
    // reports a skip instead of a row of failures.
    const QString missing = missingPictureTool();
    if (!missing.isEmpty())
        QSKIP(qPrintable(missing + QStringLiteral(" is not installed (tools/run-tests installs it)")));
    QVERIFY(folder.isValid());
}

// The values streamed into a row must follow the order and the types of the columns. A bare
// literal is stored as a QString, which is why the bytes column always gets an explicit
// QByteArray, even an empty one.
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
    // An invalid QDateTime, expected wherever the reader should find no date.
    const QDateTime none;

    // Two dates and two titles compete here: DateTimeOriginal has to win over DateTime, and the
    // XMP title over the image description.
    QTest::newRow("north east, with date and XMP title")
        << "ne.jpg"
        << (budapest + "set Exif.Photo.DateTimeOriginal 2009:06:03 10:11:12"
                     + "set Exif.Image.DateTime 2010:01:01 00:00:00"
                     + "set Xmp.dc.title lang=x-default Chain Bridge"
                     + "set Exif.Image.ImageDescription Not this one")
        << QByteArray() << PictureSkip::None << budapestLatitude << budapestLongitude
        << wallClock(2009, 6, 3, 10, 11, 12) << "Chain Bridge";
    // South and west turn negative: 34° 36' S is -34.6 and 58° 22' 30" W is -58.375.
    QTest::newRow("south west")
        << "sw.jpg"
        << gpsCommands(QStringLiteral("S"), QStringLiteral("34/1 36/1 0/1"), QStringLiteral("W"),
                       QStringLiteral("58/1 22/1 3000/100"))
        << QByteArray() << PictureSkip::None << -(34 + 36 / 60.0) << -(58 + 22 / 60.0 + 30 / 3600.0) << none
        << QString();
    // Negating zero for the W gives -0.0, which passes a tolerance check against 0.0. The signbit
    // check in readsPicture is what catches it.
    QTest::newRow("prime meridian, west of it by nothing")
        << "greenwich.jpg"
        << gpsCommands(QStringLiteral("N"), QStringLiteral("51/1 28/1 40/1"), QStringLiteral("W"),
                       QStringLiteral("0/1 0/1 0/1"))
        << QByteArray() << PictureSkip::None << 51 + 28 / 60.0 + 40 / 3600.0 << 0.0 << none << QString();
    // The longitude range includes its ends. This row and the next also fix that 180 keeps the
    // sign of its letter and is not folded to one side.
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
    // 4750/100 alone is 47.5, so missing minutes and seconds count as nothing. The lower-case
    // letters must work like capitals: 12345/1000 with w gives -12.345.
    QTest::newRow("decimal degrees in one rational")
        << "one-rational.jpg"
        << gpsCommands(QStringLiteral("n"), QStringLiteral("4750/100"), QStringLiteral("w"),
                       QStringLiteral("12345/1000"))
        << QByteArray() << PictureSkip::None << 47.5 << -12.345 << none << QString();
    // With no DateTimeOriginal the date comes from Image.DateTime. The blanks around the
    // description must not reach the title.
    QTest::newRow("date from Image.DateTime, title from the description")
        << "fallback.jpg"
        << (budapest + "set Exif.Image.DateTime 2010:02:03 04:05:06"
                     + "set Exif.Image.ImageDescription   Harbour at dusk  ")
        << QByteArray() << PictureSkip::None << budapestLatitude << budapestLongitude
        << wallClock(2010, 2, 3, 4, 5, 6) << "Harbour at dusk";
    // The original date is present but holds only colons and blanks, so a check for the tag's
    // presence alone would stop here and never reach the usable second date.
    QTest::newRow("a blank original date falls back")
        << "blank-date.jpg"
        << (budapest + "set Exif.Photo.DateTimeOriginal     :  :     :  :  " + "set Exif.Image.DateTime 2010:02:03 04:05:06")
        << QByteArray() << PictureSkip::None << budapestLatitude << budapestLongitude
        << wallClock(2010, 2, 3, 4, 5, 6) << QString();
    // Converting by the offset would give 18:30 UTC. The expected value is 23:30, the time as it
    // stands in the tag.
    QTest::newRow("date from XMP, its offset left as written")
        << "xmp-date.jpg" << (budapest + "set Xmp.xmp.CreateDate 2011-12-31T23:30:00+05:00")
        << QByteArray() << PictureSkip::None << budapestLatitude << budapestLongitude
        << wallClock(2011, 12, 31, 23, 30) << QString();
    // A day without a time is expected as midnight, from the default arguments of wallClock. The
    // lone XMP year must not displace it, for instance as 1 January 2011.
    QTest::newRow("dates without a time: EXIF's read, XMP's year alone is none")
        << "day-only.jpg" << (budapest + "set Exif.Image.DateTime 2010:02:03" + "set Xmp.xmp.CreateDate 2011")
        << QByteArray() << PictureSkip::None << budapestLatitude << budapestLongitude << wallClock(2010, 2, 3)
        << QString();
    // 30 February has to be refused as a whole, not rolled over to 2 March, before XMP's day is
    // used.
    QTest::newRow("an impossible EXIF date falls back to XMP's day")
        << "xmp-day.jpg"
        << (budapest + "set Exif.Photo.DateTimeOriginal 2010:02:30 10:00:00" + "set Xmp.photoshop.DateCreated 2011-05-06")
        << QByteArray() << PictureSkip::None << budapestLatitude << budapestLongitude << wallClock(2011, 5, 6)
        << QString();
    QTest::newRow("UTF-8 description")
        << "utf8.jpg" << (budapest + "set Exif.Image.ImageDescription Széchenyi fürdő")
        << QByteArray() << PictureSkip::None << budapestLatitude << budapestLongitude << none
        << QStringLiteral("Széchenyi fürdő");
    // This row and the next three put the same position into other containers, so that each
    // format's way of holding metadata is covered, not just JPEG's.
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
    // Being skipped for want of a position does not blank the rest: the date is still expected.
    QTest::newRow("HEIC without GPS")
        << "plain.heic" << QStringList{"set Exif.Photo.DateTimeOriginal 2021:05:06 07:08:09"}
        << QByteArray() << PictureSkip::NoGps << 0.0 << 0.0 << wallClock(2021, 5, 6, 7, 8, 9) << QString();

    // Raw developers and photo managers keep the position in XMP.
    QTest::newRow("XMP degrees and decimal minutes")
        << "xmp-minutes.jpg" << QStringList{"set Xmp.exif.GPSLatitude 47,29.5N", "set Xmp.exif.GPSLongitude 19,2.4E"}
        << QByteArray() << PictureSkip::None << budapestLatitude << budapestLongitude << none << QString();
    // The three-part form: 34,36,0S is -34.6 and 58,22,30W is -58.375. The row above uses the
    // two-part form, where 29.5 minutes stand for 29' 30".
    QTest::newRow("XMP degrees, minutes and seconds, south west")
        << "xmp-seconds.jpg" << QStringList{"set Xmp.exif.GPSLatitude 34,36,0S", "set Xmp.exif.GPSLongitude 58,22,30W"}
        << QByteArray() << PictureSkip::None << -(34 + 36 / 60.0) << -(58 + 22 / 60.0 + 30 / 3600.0) << none
        << QString();
    // Without letters the sign alone tells the hemisphere, so plain decimal degrees are complete
    // as they are.
    QTest::newRow("XMP signed decimal degrees")
        << "xmp-decimal.jpg" << QStringList{"set Xmp.exif.GPSLatitude -33.8675", "set Xmp.exif.GPSLongitude 151.207"}
        << QByteArray() << PictureSkip::None << -33.8675 << 151.207 << none << QString();
    QTest::newRow("XMP decimal degrees with hemisphere letters")
        << "xmp-lettered.png" << QStringList{"set Xmp.exif.GPSLatitude 47.5n", "set Xmp.exif.GPSLongitude 12.345W"}
        << QByteArray() << PictureSkip::None << 47.5 << -12.345 << none << QString();
    // The XMP position of 10, 10 is valid too, so only the order of preference can make this row
    // give Budapest.
    QTest::newRow("EXIF wins over XMP")
        << "exif-first.jpg"
        << (budapest + "set Xmp.exif.GPSLatitude 10,0.0N" + "set Xmp.exif.GPSLongitude 10,0.0E")
        << QByteArray() << PictureSkip::None << budapestLatitude << budapestLongitude << none << QString();
    // The same broken EXIF without XMP is reported as ZeroDenominator in a row further down. Here
    // the failure must not end the search, as XMP still holds a usable position.
    QTest::newRow("XMP when the EXIF position divides by zero")
        << "exif-broken.jpg"
        << (gpsCommands(QStringLiteral("N"), QStringLiteral("47/1 29/0 0/1"), QStringLiteral("E"),
                        QStringLiteral("19/1 2/1 24/1"))
            + "set Xmp.exif.GPSLatitude 47,29.5N" + "set Xmp.exif.GPSLongitude 19,2.4E")
        << QByteArray() << PictureSkip::None << budapestLatitude << budapestLongitude << none << QString();
    QTest::newRow("HEIC with XMP position")
        << "xmp.heic" << QStringList{"set Xmp.exif.GPSLatitude 47,29.5N", "set Xmp.exif.GPSLongitude 19,2.4E"}
        << QByteArray() << PictureSkip::None << budapestLatitude << budapestLongitude << none << QString();
    // The number would be a fine latitude, but E belongs to the other axis. The letter must be
    // checked against its axis and not just turned into a sign.
    QTest::newRow("XMP latitude with a longitude's letter")
        << "xmp-east.jpg" << QStringList{"set Xmp.exif.GPSLatitude 47,29.5E", "set Xmp.exif.GPSLongitude 19,2.4E"}
        << QByteArray() << PictureSkip::BadGps << 0.0 << 0.0 << none << QString();
    // Minutes stay below 60. Carrying them over would quietly make this 48 degrees.
    QTest::newRow("XMP minutes of 60")
        << "xmp-sixty.jpg" << QStringList{"set Xmp.exif.GPSLatitude 47,60.0N", "set Xmp.exif.GPSLongitude 19,2.4E"}
        << QByteArray() << PictureSkip::BadGps << 0.0 << 0.0 << none << QString();
    // Unlike signed decimal degrees, the form with minutes needs its letter; a missing one is
    // refused, not taken as north or east.
    QTest::newRow("XMP minutes without a hemisphere")
        << "xmp-unlettered.jpg" << QStringList{"set Xmp.exif.GPSLatitude 47,29.5", "set Xmp.exif.GPSLongitude 19,2.4"}
        << QByteArray() << PictureSkip::BadGps << 0.0 << 0.0 << none << QString();
    // A minus and an S could mean south once or cancel out to north, so the pair is refused even
    // though each is valid alone.
    QTest::newRow("XMP negative with a letter")
        << "xmp-both-signs.jpg" << QStringList{"set Xmp.exif.GPSLatitude -47.5S", "set Xmp.exif.GPSLongitude 19.04E"}
        << QByteArray() << PictureSkip::BadGps << 0.0 << 0.0 << none << QString();
    QTest::newRow("XMP latitude beyond the pole")
        << "xmp-pole.jpg" << QStringList{"set Xmp.exif.GPSLatitude 90.5", "set Xmp.exif.GPSLongitude 19.04"}
        << QByteArray() << PictureSkip::BadGps << 0.0 << 0.0 << none << QString();
    // Half a position counts as none, hence NoGps and not BadGps, although the latitude itself is
    // well formed.
    QTest::newRow("XMP latitude without longitude")
        << "xmp-half.jpg" << QStringList{"set Xmp.exif.GPSLatitude 47,29.5N"}
        << QByteArray() << PictureSkip::NoGps << 0.0 << 0.0 << none << QString();
    // The two zeros are written in different forms, so the check for 0,0 has to work on the parsed
    // values and not on the text.
    QTest::newRow("XMP 0,0")
        << "xmp-null.jpg" << QStringList{"set Xmp.exif.GPSLatitude 0,0.0N", "set Xmp.exif.GPSLongitude 0.0"}
        << QByteArray() << PictureSkip::NullPosition << 0.0 << 0.0 << none << QString();

    QTest::newRow("no GPS, still its date")
        << "no-gps.jpg" << QStringList{"set Exif.Photo.DateTimeOriginal 2009:06:03 10:11:12"}
        << QByteArray() << PictureSkip::NoGps << 0.0 << 0.0 << wallClock(2009, 6, 3, 10, 11, 12) << QString();
    // The first two commands are the latitude's letter and value, so the longitude is missing
    // altogether.
    QTest::newRow("latitude without longitude")
        << "half.jpg" << budapest.mid(0, 2) << QByteArray() << PictureSkip::NoGps << 0.0 << 0.0 << none << QString();
    // The minutes are 29/0. Without XMP to fall back on, this reason of its own is reported
    // instead of the general BadGps.
    QTest::newRow("zero denominator")
        << "zero.jpg"
        << gpsCommands(QStringLiteral("N"), QStringLiteral("47/1 29/0 0/1"), QStringLiteral("E"),
                       QStringLiteral("19/1 2/1 24/1"))
        << QByteArray() << PictureSkip::ZeroDenominator << 0.0 << 0.0 << none << QString();
    // Dropping the first command removes the N alone. The latitude must not be taken as northern
    // by default.
    QTest::newRow("no hemisphere")
        << "no-ref.jpg" << budapest.mid(1) << QByteArray() << PictureSkip::BadGps << 0.0 << 0.0 << none << QString();
    // 90° 0' 1" is about 90.00028. Each part is in range by itself, so only a check on the sum
    // finds it.
    QTest::newRow("latitude beyond the pole")
        << "pole.jpg"
        << gpsCommands(QStringLiteral("N"), QStringLiteral("90/1 0/1 1/1"), QStringLiteral("E"),
                       QStringLiteral("19/1 2/1 24/1"))
        << QByteArray() << PictureSkip::BadGps << 0.0 << 0.0 << none << QString();
    // The added command comes last and stores the latitude again as text. Its 47.5 would parse as
    // a number, yet the wrong type is expected to make it BadGps.
    QTest::newRow("coordinate stored as text")
        << "text-gps.jpg"
        << (QStringList(budapest) << "set Exif.GPSInfo.GPSLatitude Ascii 47.5")
        << QByteArray() << PictureSkip::BadGps << 0.0 << 0.0 << none << QString();
    QTest::newRow("0,0 as written without a fix")
        << "null.jpg"
        << gpsCommands(QStringLiteral("N"), QStringLiteral("0/1 0/1 0/1"), QStringLiteral("E"),
                       QStringLiteral("0/1 0/1 0/1"))
        << QByteArray() << PictureSkip::NullPosition << 0.0 << 0.0 << none << QString();
    // The content decides, not the extension: text under a .jpg name is NotAPicture.
    QTest::newRow("text named like a picture")
        << "notes.jpg" << QStringList() << QByteArray("Lake shore;2009.06.03;47.5,19.0\n")
        << PictureSkip::NotAPicture << 0.0 << 0.0 << none << QString();
    // The opening bytes identify a JPEG, so this is Damaged, where the text above is NotAPicture.
    QTest::newRow("JPEG marker and nothing else")
        << "stub.jpg" << QStringList() << QByteArray("\xff\xd8\xff", 3)
        << PictureSkip::Damaged << 0.0 << 0.0 << none << QString();
    // Found by fuzz_picture: exiv2's QuickTime reader never ends on it.
    QTest::newRow("damaged video named like a picture")
        << "video.jpg" << QStringList()
        << QByteArray::fromBase64("BAAAHGZ0eXBoZWmJRwAAY04AUA0KGgovAAANSUhEw7r3jgF1dZ7hGB5HUFNJbmbhUj3vZnbnQS+sWAnxLUJ6KLH6RAAAHMsM27cVYAAUbWlm")
        << PictureSkip::NotAPicture << 0.0 << 0.0 << none << QString();
    // The length of 24 has to be given: the first byte is zero, so without it the array would be
    // empty and readsPicture would make a real picture instead. The literal is split after \x18
    // because the f of ftyp would otherwise be read as another hex digit.
    QTest::newRow("HEIF brand and nothing else")
        << "stub.heic" << QStringList() << QByteArray("\0\0\0\x18" "ftypheic\0\0\0\0mif1heic", 24)
        << PictureSkip::Damaged << 0.0 << 0.0 << none << QString();
}

// Makes the row's file, by the tools or byte by byte, and checks what the reader returns. Date and
// title are compared for skipped pictures as well, the position only for accepted ones.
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
        // The file object ends with this block, which closes it and flushes its buffer. The reader
        // opens the path on its own and would otherwise find the file still empty or short.
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size());
    }

    const PictureMetadata picture = readPictureMetadata(path);
    QCOMPARE(picture.skip, skip);
    // Ties the two ways of asking together: there is a position exactly when there is no reason to
    // skip.
    QCOMPARE(picture.hasPosition(), skip == PictureSkip::None);
    if (picture.hasPosition()) {
        // Fetched only here because rows that are skipped carry a 0.0 that means nothing.
        QFETCH(double, latitude);
        QFETCH(double, longitude);
        // Degrees, minutes and seconds may be summed in another order than in the table, so the
        // last bits can differ. 1e-9 degrees is about a tenth of a millimetre on the ground.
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
    // The complete picture keeps a name of its own, as the cuts are written over and over to the
    // plain name.
    const QString whole = folder.filePath(QStringLiteral("whole-") + fileName);
    QString error;
    QVERIFY2(makeTaggedPicture(whole, budapest + "set Xmp.dc.title lang=x-default Far too long a title to fit", error),
             qPrintable(error));
    QFile source(whole);
    QVERIFY(source.open(QIODevice::ReadOnly));
    const QByteArray bytes = source.readAll();
    // The uncut file has to give a position first. If it did not, every cut would be skipped too
    // and the loop would prove nothing.
    QCOMPARE(readPictureMetadata(whole).skip, PictureSkip::None);

    const QString cut = folder.filePath(fileName);
    int positions = 0;
    // Runs from an empty file up to one byte short of the whole, so each possible cut is read
    // once.
    for (qsizetype length = 0; length < bytes.size(); ++length) {
        QFile file(cut);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        QCOMPARE(file.write(bytes.left(length)), length);
        // Closing flushes the cut to disk before the reader opens it by path.
        file.close();
        const PictureMetadata picture = readPictureMetadata(cut);
        if (picture.hasPosition()) {
            // Some cuts may still give a position, namely those that fall after the metadata. They
            // are counted for the bound below: of a file of 3000 bytes, at most 1499 cuts may do
            // so.
            ++positions;
            // A position that does come through must be the full one; a latitude missing its
            // seconds would be off by 30/3600, or about 0.0083 degrees.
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
    // Guards the test itself: should the encoder shrink the picture to 131072 bytes or less, this
    // fails instead of letting the test pass without large image data.
    QVERIFY2(QFileInfo(path).size() > 128 * 1024, "the picture is too small to hold large image data");
    const PictureMetadata picture = readPictureMetadata(path);
    QCOMPARE(picture.skip, PictureSkip::None);
    QVERIFY(std::fabs(picture.latitude - (47 + 29 / 60.0 + 30 / 3600.0)) < 1e-9);
    QCOMPARE(picture.taken, wallClock(2021, 5, 6, 7, 8, 9));
}

void TestPictureMetadata::rw2IsReadThroughItsPreview_data()
{
    QTest::addColumn<bool>("cutHeic"); // the preview: a cut HEIC, else a tagged JPEG
    QTest::addColumn<PictureSkip>("skip");
    QTest::newRow("its position in the JPEG preview") << false << PictureSkip::None;
    QTest::newRow("a cut HEIC as its preview, which exiv2 takes for a video") << true << PictureSkip::Damaged;
}

// exiv2 reads an RW2's tags from the preview it holds, opening that preview
// as whatever it looks like.
void TestPictureMetadata::rw2IsReadThroughItsPreview()
{
    QFETCH(bool, cutHeic);
    QFETCH(PictureSkip, skip);
    const QString jpeg = folder.filePath(QStringLiteral("rw2-preview.jpg"));
    const QString preview = cutHeic ? folder.filePath(QStringLiteral("rw2-preview.heic")) : jpeg;
    QString error;
    // The JPEG is needed in both rows: as the preview itself, or as the source from which
    // makeCutHeic makes one.
    QVERIFY2(makeTaggedPicture(jpeg, budapest, error), qPrintable(error));
    if (cutHeic)
        QVERIFY2(makeCutHeic(jpeg, preview, error), qPrintable(error));
    QFile previewFile(preview);
    QVERIFY(previewFile.open(QIODevice::ReadOnly));
    const QString path = folder.filePath(QStringLiteral("P1000001.RW2"));
    QVERIFY2(makeRw2(path, previewFile.readAll(), error), qPrintable(error));
    const PictureMetadata picture = readPictureMetadata(path);
    // The damaged preview has to surface as the reason for the whole RW2, not as a missing
    // position.
    QCOMPARE(picture.skip, skip);
    if (picture.hasPosition())
        QVERIFY(std::fabs(picture.latitude - (47 + 29 / 60.0 + 30 / 3600.0)) < 1e-9);
}

void TestPictureMetadata::cameraDefaultsAreNoTitles_data()
{
    QTest::addColumn<QStringList>("tags");
    QTest::addColumn<QString>("title");
    // Builds the single command that sets the description. The text goes in unchanged, padding
    // included, since the padding is part of what is tested.
    const auto described = [](const char *text) {
        return QStringList{QStringLiteral("set Exif.Image.ImageDescription ") + QString::fromUtf8(text)};
    };
    // As the cameras write them, padding included.
    for (const char *text : {"SONY DSC", "OLYMPUS DIGITAL CAMERA         ", "DIGITAL CAMERA", "MINOLTA DIGITAL CAMERA",
                             "KONICA MINOLTA DIGITAL CAMERA", "KODAK Digital Still Camera", "SAMSUNG DIGITAL CAMERA",
                             "SAMSUNG CAMERA PICTURES", "Exif_JPEG_PICTURE", "default", "          "})
        QTest::newRow(text) << described(text) << QString();
    // Case, outer blanks and the length of inner gaps must not matter when a text is compared with
    // the known defaults.
    QTest::newRow("other case and blanks") << described("  sony  dsc ") << QString();
    // Finding a default in XMP must not end the search: the description is still to be tried after
    // it.
    QTest::newRow("a default XMP title gives way to the description")
        << (described("Harbour at dusk") << QStringLiteral("set Xmp.dc.title lang=x-default OLYMPUS DIGITAL CAMERA"))
        << "Harbour at dusk";
    // The whole text has to match a default. A comparison by prefix would lose this title, and one
    // by single words would lose the next.
    QTest::newRow("a title that begins like one is a title")
        << described("SONY DSC-RX100 in Rome") << "SONY DSC-RX100 in Rome";
    QTest::newRow("a word of one is a title") << described("Camera obscura") << "Camera obscura";
}

void TestPictureMetadata::cameraDefaultsAreNoTitles()
{
    QFETCH(QStringList, tags);
    const QString path = folder.filePath(QStringLiteral("described.jpg"));
    QString error;
    // The position is added so that the picture is accepted, which leaves the title as the only
    // thing that varies between rows.
    QVERIFY2(makeTaggedPicture(path, budapest + tags, error), qPrintable(error));
    const PictureMetadata picture = readPictureMetadata(path);
    QCOMPARE(picture.skip, PictureSkip::None);
    QTEST(picture.title, "title");
}

void TestPictureMetadata::sidecarPositions_data()
{
    QTest::addColumn<QString>("picture");      // in a folder of its own
    QTest::addColumn<QStringList>("ownTags");  // the picture's
    // The order of the names sets their positions: the first gets 10,20 and the second 30,40, so
    // the latitude read back tells which sidecar was used.
    QTest::addColumn<QStringList>("sidecars"); // names, given 10,20, 30,40, ... in turn
    QTest::addColumn<PictureSkip>("skip");
    QTest::addColumn<double>("latitude"); // the longitude is 10 more for sidecars, 1 more for the picture's

    const QStringList embedded{"set Xmp.exif.GPSLatitude 5,0.0N", "set Xmp.exif.GPSLongitude 6,0.0E"};
    const QStringList exif = gpsCommands(QStringLiteral("N"), QStringLiteral("7/1 0/1 0/1"), QStringLiteral("E"),
                                         QStringLiteral("8/1 0/1 0/1"));
    QTest::newRow("NAME.xmp") << "IMG_1.jpg" << QStringList() << QStringList{"IMG_1.xmp"} << PictureSkip::None << 10.0;
    QTest::newRow("NAME.EXT.xmp") << "IMG_1.tif" << QStringList() << QStringList{"IMG_1.tif.xmp"} << PictureSkip::None
                                  << 10.0;
    QTest::newRow("NAME.XMP") << "IMG_1.png" << QStringList() << QStringList{"IMG_1.XMP"} << PictureSkip::None << 10.0;
    // The name with the extension is listed second and so holds latitude 30. Expecting 30 shows
    // that the more exact name wins, whatever the order of writing.
    QTest::newRow("NAME.EXT.xmp before NAME.xmp")
        << "IMG_1.jpg" << QStringList() << QStringList{"IMG_1.xmp", "IMG_1.jpg.xmp"} << PictureSkip::None << 30.0;
    QTest::newRow("the embedded XMP wins") << "IMG_1.jpg" << embedded << QStringList{"IMG_1.xmp"} << PictureSkip::None
                                           << 5.0;
    // Three positions compete: 7 from EXIF, 5 from the embedded XMP and 10 from the sidecar.
    QTest::newRow("EXIF wins") << "IMG_1.jpg" << (exif + embedded) << QStringList{"IMG_1.jpg.xmp"}
                               << PictureSkip::None << 7.0;
    // IMG_12.xmp merely begins with the same letters, and IMG_1.png.xmp belongs to a PNG of the
    // same base name. Neither may lend its position to IMG_1.jpg.
    QTest::newRow("another picture's sidecar") << "IMG_1.jpg" << QStringList() << QStringList{"IMG_12.xmp", "IMG_1.png.xmp"}
                                               << PictureSkip::NoGps << 0.0;
    // The minutes of 0/0 make the picture's own latitude unusable, and the search has to go on to
    // the sidecar instead of stopping at that error.
    QTest::newRow("a sidecar's position over a malformed one of the picture")
        << "IMG_1.jpg"
        << gpsCommands(QStringLiteral("N"), QStringLiteral("7/1 0/0 0/1"), QStringLiteral("E"),
                       QStringLiteral("8/1 0/1 0/1"))
        << QStringList{"IMG_1.xmp"} << PictureSkip::None << 10.0;
}

void TestPictureMetadata::sidecarPositions()
{
    QFETCH(QString, picture);
    QFETCH(QStringList, ownTags);
    QFETCH(QStringList, sidecars);
    QFETCH(PictureSkip, skip);
    // Each row needs an empty folder. The rows reuse IMG_1 as a name, so a sidecar left by one
    // would be found by the next.
    QTemporaryDir album;
    QVERIFY(album.isValid());
    QString error;
    QVERIFY2(makeTaggedPicture(album.filePath(picture), ownTags, error), qPrintable(error));
    for (qsizetype index = 0; index < sidecars.size(); ++index) {
        const double latitude = 10 + 20 * index;
        const QStringList tags{QStringLiteral("set Xmp.exif.GPSLatitude %1,0.0N").arg(latitude),
                               QStringLiteral("set Xmp.exif.GPSLongitude %1.0").arg(latitude + 10)};
        QVERIFY2(makeSidecar(album.filePath(sidecars[index]), tags, error), qPrintable(error));
    }
    const PictureMetadata read = readPictureMetadata(album.filePath(picture));
    QCOMPARE(read.skip, skip);
    if (read.hasPosition()) {
        QFETCH(double, latitude);
        QCOMPARE(read.latitude, latitude);
        // Sidecar latitudes start at 10 and the picture's own are 5 and 7, so the comparison picks
        // the right distance: 10 goes with 20, 5 with 6.
        QCOMPARE(read.longitude, latitude + (latitude >= 10 ? 10.0 : 1.0));
    }

    // Told the folder's sidecars, as import is by its listing, the reader
    // finds the same one.
    std::vector<QByteArray> listed;
    for (const QString &name : QDir(album.path()).entryList(QDir::Files))
        if (isSidecarName(QFile::encodeName(name)))
            listed.push_back(QFile::encodeName(name));
    // Puts the names in byte order, where capitals come before small letters; QDir sorts without
    // regard to case by default.
    std::sort(listed.begin(), listed.end());
    const int fd = ::open(QFile::encodeName(album.path()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    QVERIFY(fd >= 0);
    // The picture is named relative to the open folder. The descriptor is closed before any
    // comparison because a failing QCOMPARE returns from the function at once and would leave it
    // open.
    const PictureMetadata byListing = readPictureMetadataAt(fd, QFile::encodeName(picture), &listed);
    ::close(fd);
    QCOMPARE(byListing.skip, read.skip);
    // Compared for skipped pictures too, so both ways of reading must leave the same values behind
    // even when there is no position.
    QCOMPARE(byListing.latitude, read.latitude);
    QCOMPARE(byListing.longitude, read.longitude);
}

void TestPictureMetadata::readsFromFolderDescriptor()
{
    const QString sub = folder.filePath(QStringLiteral("by-descriptor"));
    QVERIFY(QDir().mkpath(sub));
    QString error;
    // The blank and the capital extension check that the name reaches the file system exactly as
    // given.
    QVERIFY2(makeTaggedPicture(sub + QStringLiteral("/IMG 1.JPG"), budapest, error), qPrintable(error));
    const int fd = ::open(QFile::encodeName(sub).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    QVERIFY(fd >= 0);
    const PictureMetadata picture = readPictureMetadataAt(fd, QByteArrayLiteral("IMG 1.JPG"));
    // A name that is not in the folder must come back as an ordinary result with a reason, like
    // any other skip.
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
    // Both entries here end in .jpg, so their names give no ground for refusing them; only their
    // kind does.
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
    // The name equals an extension but has no dot, and the next row has the dot with nothing
    // before it. A picture name needs both parts.
    QTest::newRow("no extension") << "jpg" << false;
    QTest::newRow("extension alone") << ".jpg" << false;
    // The extension has to match to its end; a test for how it begins would accept this one.
    QTest::newRow("extension as a prefix") << "a.jpgx" << false;
}

void TestPictureMetadata::pictureFileNames()
{
    QFETCH(QString, name);
    QTEST(isMetadataPictureName(name), "picture");
}

// Runs the tests with a QCoreApplication, so no display is needed. The .moc include after it is
// required because a class with Q_OBJECT is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestPictureMetadata)
#include "tst_picture_metadata.moc"
