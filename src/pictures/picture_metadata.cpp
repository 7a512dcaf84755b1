#include "pictures/picture_metadata.h"

#include "pictures/stored_metadata.h"

#include <QFile>
#include <QStringDecoder>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cmath>

namespace {

// Degrees from up to three rationals (degrees, minutes, seconds).
PictureSkip degreesOf(const std::optional<std::vector<StoredRational>> &parts, double &degrees)
{
    if (!parts)
        return PictureSkip::NoGps;
    if (parts->empty() || parts->size() > 3)
        return PictureSkip::BadGps;
    degrees = 0;
    double unit = 1;
    for (const StoredRational &part : *parts) {
        if (part.denominator == 0)
            return PictureSkip::ZeroDenominator;
        if (part.numerator < 0 || part.denominator < 0)
            return PictureSkip::BadGps;
        degrees += double(part.numerator) / double(part.denominator) / unit;
        unit *= 60;
    }
    return PictureSkip::None;
}

// +1 or -1 for the hemisphere letter, 0 for anything else.
int hemisphereSign(const QByteArray &reference, char positive, char negative)
{
    const QByteArray letter = reference.trimmed().toUpper();
    if (letter.size() != 1)
        return 0;
    return letter[0] == positive ? 1 : letter[0] == negative ? -1 : 0;
}

PictureSkip judgePosition(const StoredMetadata &stored, PictureMetadata &picture)
{
    if (!stored.latitude || !stored.longitude)
        return PictureSkip::NoGps;
    double latitude = 0;
    double longitude = 0;
    for (const PictureSkip skip : {degreesOf(stored.latitude, latitude), degreesOf(stored.longitude, longitude)})
        if (skip != PictureSkip::None)
            return skip;
    const int latitudeSign = hemisphereSign(stored.latitudeRef, 'N', 'S');
    const int longitudeSign = hemisphereSign(stored.longitudeRef, 'E', 'W');
    if (latitudeSign == 0 || longitudeSign == 0 || latitude > 90 || longitude > 180)
        return PictureSkip::BadGps;
    if (latitude == 0 && longitude == 0)
        return PictureSkip::NullPosition;
    // On the equator or the prime meridian "S" or "W" would give -0, which
    // prints as "-0.000000".
    picture.latitude = latitude == 0 ? 0.0 : latitudeSign * latitude;
    picture.longitude = longitude == 0 ? 0.0 : longitudeSign * longitude;
    return PictureSkip::None;
}

// The number in text[at, at + digits), or -1 when any of it is no digit.
int digitsAt(QStringView text, qsizetype at, qsizetype digits)
{
    if (at + digits > text.size())
        return -1;
    int value = 0;
    for (qsizetype i = at; i < at + digits; ++i) {
        if (!text[i].isDigit() || text[i].unicode() > '9')
            return -1;
        value = value * 10 + (text[i].unicode() - '0');
    }
    return value;
}

// "yyyy?MM?dd" at the start, then "?HH?mm?ss" or "?HH?mm" when present:
// the wall-clock time written, midnight when the time is missing or
// malformed, null when the date is.
QDateTime wallClockAtStart(QStringView text)
{
    const QDate day(digitsAt(text, 0, 4), digitsAt(text, 5, 2), digitsAt(text, 8, 2));
    if (!day.isValid())
        return {};
    const int hour = digitsAt(text, 11, 2);
    const int minute = digitsAt(text, 14, 2);
    const int second = digitsAt(text, 17, 2);
    QTime time(hour, minute, second < 0 ? 0 : second);
    return QDateTime(day, time.isValid() ? time : QTime(0, 0), Qt::UTC);
}

// EXIF's "yyyy:MM:dd HH:mm:ss"; writers also use "-" in the date, leave
// out the time or pad with blanks and zero bytes.
QDateTime exifDateTime(const QByteArray &stored)
{
    const QString text = QString::fromLatin1(stored).remove(QChar(0)).trimmed();
    if (text.size() < 10 || (text[4] != QLatin1Char(':') && text[4] != QLatin1Char('-')) || text[7] != text[4])
        return {};
    return wallClockAtStart(text);
}

// XMP's ISO 8601 date, taken as the wall-clock time written, whatever
// offset follows it; a year or a month alone is no date.
QDateTime xmpDateTime(const QByteArray &stored)
{
    const QString text = QString::fromUtf8(stored).trimmed();
    if (text.size() < 10 || text[4] != QLatin1Char('-') || text[7] != QLatin1Char('-'))
        return {};
    if (text.size() > 10 && text[10] != QLatin1Char('T'))
        return {};
    return wallClockAtStart(text);
}

QDateTime dateTaken(const StoredMetadata &stored)
{
    for (const QByteArray *exif : {&stored.dateTimeOriginal, &stored.dateTime})
        if (const QDateTime taken = exifDateTime(*exif); taken.isValid())
            return taken;
    for (const QByteArray &xmp : stored.xmpDates)
        if (const QDateTime taken = xmpDateTime(xmp); taken.isValid())
            return taken;
    return {};
}

// EXIF declares its texts ASCII, yet writers put UTF-8 there, and older
// ones Latin-1: UTF-8 when the bytes are, else Latin-1.
QString describedText(const QByteArray &stored)
{
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = utf8.decode(stored);
    return utf8.hasError() ? QString::fromLatin1(stored) : text;
}

QString titleOf(const StoredMetadata &stored)
{
    const QString xmp = QString::fromUtf8(stored.xmpTitle).trimmed();
    if (!xmp.isEmpty())
        return xmp;
    return describedText(stored.imageDescription).remove(QChar(0)).trimmed();
}

PictureMetadata judge(const StoredMetadata &stored)
{
    PictureMetadata picture;
    switch (stored.outcome) {
    case StoredMetadata::Outcome::NotReadable:
        picture.skip = PictureSkip::NotReadable;
        return picture;
    case StoredMetadata::Outcome::NotAPicture:
        picture.skip = PictureSkip::NotAPicture;
        return picture;
    case StoredMetadata::Outcome::Damaged:
        picture.skip = PictureSkip::Damaged;
        return picture;
    case StoredMetadata::Outcome::Read:
        break;
    }
    picture.skip = judgePosition(stored, picture);
    picture.taken = dateTaken(stored);
    picture.title = titleOf(stored);
    return picture;
}

StoredMetadata readStoredFile(int fd, int64_t size)
{
    QByteArray head(12, Qt::Uninitialized);
    const ssize_t got = ::pread(fd, head.data(), head.size(), 0);
    head.resize(got > 0 ? got : 0);
    if (!looksLikeHeif(head))
        return readStoredMetadata(fd, size);
    const HeifBlocks blocks = readHeifBlocks(fd, size);
    if (!blocks.readable) {
        StoredMetadata damaged;
        damaged.outcome = StoredMetadata::Outcome::Damaged;
        return damaged;
    }
    return decodeStoredMetadata(blocks.exifTiff, blocks.xmpPacket);
}

}

PictureMetadata readPictureMetadataAt(int folderFd, const QByteArray &fileName)
{
    PictureMetadata unreadable;
    // Without O_NONBLOCK a pipe named like a picture would hang the walk.
    const int fd = ::openat(folderFd, fileName.constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0)
        return unreadable;
    struct stat status;
    PictureMetadata picture = unreadable;
    if (::fstat(fd, &status) == 0 && S_ISREG(status.st_mode))
        picture = judge(readStoredFile(fd, status.st_size));
    ::close(fd);
    return picture;
}

PictureMetadata readPictureMetadata(const QString &path)
{
    return readPictureMetadataAt(AT_FDCWD, QFile::encodeName(path));
}

bool isPictureFileName(QStringView fileName)
{
    static const std::array extensions = {
        u"jpg", u"jpeg", u"jpe", u"png", u"tif", u"tiff", u"webp", u"heic", u"heif", u"hif",
        // raw formats of the common camera makers
        u"dng", u"cr2", u"crw", u"nef", u"nrw", u"arw", u"sr2", u"srf", u"orf", u"rw2", u"pef", u"raf", u"srw", u"mrw",
    };
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    if (dot <= 0)
        return false;
    const QStringView extension = fileName.mid(dot + 1);
    for (const char16_t *known : extensions)
        if (extension.compare(QStringView(known), Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

QString pictureSkipText(PictureSkip skip)
{
    switch (skip) {
    case PictureSkip::None:
        return QStringLiteral("geotagged");
    case PictureSkip::NotReadable:
        return QStringLiteral("could not be read");
    case PictureSkip::NotAPicture:
        return QStringLiteral("not a picture");
    case PictureSkip::Damaged:
        return QStringLiteral("damaged or truncated metadata");
    case PictureSkip::NoGps:
        return QStringLiteral("no GPS position");
    case PictureSkip::ZeroDenominator:
        return QStringLiteral("zero denominator in the GPS position");
    case PictureSkip::BadGps:
        return QStringLiteral("malformed GPS position");
    case PictureSkip::NullPosition:
        return QStringLiteral("GPS position 0,0 (no fix)");
    }
    return {};
}
