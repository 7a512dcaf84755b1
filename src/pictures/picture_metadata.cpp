#include "pictures/picture_metadata.h"

#include "pictures/camera_default_titles.h"
#include "pictures/embedded_preview.h"
#include "pictures/stored_metadata.h"

#include <QFile>
#include <QStringDecoder>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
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

struct Position {
    PictureSkip skip = PictureSkip::NoGps;
    double latitude = 0;
    double longitude = 0;
};

// Signed degrees, or why there are none: exactly 0,0 is what receivers
// write when they had no fix.
Position signedPosition(double latitude, int latitudeSign, double longitude, int longitudeSign)
{
    if (latitude > 90 || longitude > 180)
        return {PictureSkip::BadGps};
    if (latitude == 0 && longitude == 0)
        return {PictureSkip::NullPosition};
    // On the equator or the prime meridian "S" or "W" would give -0, which
    // prints as "-0.000000".
    return {PictureSkip::None, latitude == 0 ? 0.0 : latitudeSign * latitude,
            longitude == 0 ? 0.0 : longitudeSign * longitude};
}

Position exifPosition(const StoredMetadata &stored)
{
    if (!stored.latitude || !stored.longitude)
        return {PictureSkip::NoGps};
    double latitude = 0;
    double longitude = 0;
    for (const PictureSkip skip : {degreesOf(stored.latitude, latitude), degreesOf(stored.longitude, longitude)})
        if (skip != PictureSkip::None)
            return {skip};
    const int latitudeSign = hemisphereSign(stored.latitudeRef, 'N', 'S');
    const int longitudeSign = hemisphereSign(stored.longitudeRef, 'E', 'W');
    if (latitudeSign == 0 || longitudeSign == 0)
        return {PictureSkip::BadGps};
    return signedPosition(latitude, latitudeSign, longitude, longitudeSign);
}

// XMP's GPS coordinate: "DDD,MM,SSk" or "DDD,MM.mmk", k the hemisphere
// letter, or decimal degrees, with the letter or signed. Gives the degrees
// without their sign, and the sign apart.
PictureSkip xmpDegreesOf(const QByteArray &stored, char positive, char negative, double &degrees, int &sign)
{
    QByteArray text = stored.trimmed();
    if (text.isEmpty())
        return PictureSkip::NoGps;
    const char letter = char(std::toupper(static_cast<unsigned char>(text.back())));
    const bool lettered = letter == positive || letter == negative;
    sign = letter == negative ? -1 : 1;
    if (lettered)
        text.chop(1);
    const QList<QByteArray> parts = text.split(',');
    if (parts.size() > 3 || (!lettered && parts.size() > 1))
        return PictureSkip::BadGps;
    degrees = 0;
    double unit = 1;
    for (qsizetype index = 0; index < parts.size(); ++index) {
        bool isNumber = false;
        double value = parts[index].trimmed().toDouble(&isNumber);
        if (!isNumber || !std::isfinite(value) || (index > 0 && value >= 60))
            return PictureSkip::BadGps;
        if (value < 0 || std::signbit(value)) {
            // Only decimal degrees without a letter carry a sign.
            if (lettered)
                return PictureSkip::BadGps;
            sign = -1;
            value = -value;
        }
        degrees += value / unit;
        unit *= 60;
    }
    return PictureSkip::None;
}

Position xmpPosition(const StoredMetadata &stored)
{
    if (stored.xmpLatitude.isEmpty() || stored.xmpLongitude.isEmpty())
        return {PictureSkip::NoGps};
    double latitude = 0;
    double longitude = 0;
    int latitudeSign = 1;
    int longitudeSign = 1;
    for (const PictureSkip skip : {xmpDegreesOf(stored.xmpLatitude, 'N', 'S', latitude, latitudeSign),
                                   xmpDegreesOf(stored.xmpLongitude, 'E', 'W', longitude, longitudeSign)})
        if (skip != PictureSkip::None)
            return {skip};
    return signedPosition(latitude, latitudeSign, longitude, longitudeSign);
}

// The first of two sources that gives a position; when neither does, the
// reason of the first unless it simply has none.
Position preferred(const Position &first, const Position &second)
{
    if (first.skip == PictureSkip::None)
        return first;
    return second.skip == PictureSkip::None || first.skip == PictureSkip::NoGps ? second : first;
}

void takePosition(const Position &position, PictureMetadata &picture)
{
    picture.skip = position.skip;
    picture.latitude = position.latitude;
    picture.longitude = position.longitude;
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

// "yyyy:MM:dd HH:mm:ss" whole (or with "-" in the date), with the
// sub-seconds' digits as a decimal fraction ("5" is half a second).
std::optional<std::int64_t> originalClockMs(const StoredMetadata &stored)
{
    const QString text = QString::fromLatin1(stored.dateTimeOriginal).remove(QChar(0)).trimmed();
    if (text.size() < 19 || (text[4] != QLatin1Char(':') && text[4] != QLatin1Char('-')) || text[7] != text[4]
        || text[10] != QLatin1Char(' ') || text[13] != QLatin1Char(':') || text[16] != QLatin1Char(':'))
        return std::nullopt;
    const int year = digitsAt(text, 0, 4);
    const QDate day(year, digitsAt(text, 5, 2), digitsAt(text, 8, 2));
    const QTime time(digitsAt(text, 11, 2), digitsAt(text, 14, 2), digitsAt(text, 17, 2));
    if (year < 0 || !day.isValid() || !time.isValid())
        return std::nullopt;
    const QString fraction = QString::fromLatin1(stored.subSecTimeOriginal).remove(QChar(0)).trimmed();
    int milliseconds = 0;
    int scale = 100;
    for (qsizetype digit = 0; digit < fraction.size() && digit < 3 && fraction[digit].isDigit()
                              && fraction[digit].unicode() <= '9';
         ++digit, scale /= 10)
        milliseconds += (fraction[digit].unicode() - '0') * scale;
    return QDateTime(day, time, Qt::UTC).toMSecsSinceEpoch() + milliseconds;
}

std::optional<int> originalZoneSeconds(const StoredMetadata &stored)
{
    const QString text = QString::fromLatin1(stored.offsetTimeOriginal).remove(QChar(0)).trimmed();
    if (text.size() != 6 || (text[0] != QLatin1Char('+') && text[0] != QLatin1Char('-')) || text[3] != QLatin1Char(':'))
        return std::nullopt;
    const int hours = digitsAt(text, 1, 2);
    const int minutes = digitsAt(text, 4, 2);
    if (hours < 0 || hours > 14 || minutes < 0 || minutes > 59)
        return std::nullopt;
    return (text[0] == QLatin1Char('-') ? -1 : 1) * (hours * 3600 + minutes * 60);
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
    if (!isCameraDefaultTitle(xmp))
        return xmp;
    const QString description = describedText(stored.imageDescription).remove(QChar(0)).trimmed();
    return isCameraDefaultTitle(description) ? QString() : description;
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
    // The picture's own EXIF wins over the XMP beside it in the file.
    takePosition(preferred(exifPosition(stored), xmpPosition(stored)), picture);
    picture.taken = dateTaken(stored);
    picture.originalClockMs = originalClockMs(stored);
    if (picture.originalClockMs)
        picture.originalZoneSeconds = originalZoneSeconds(stored);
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

// Without a position of its own, a picture may have one in an XMP sidecar,
// as raw developers keep it: "IMG_1.CR2.xmp" (named for this picture
// alone) before "IMG_1.xmp", each also with ".XMP".
Position sidecarPosition(int folderFd, const QByteArray &fileName, const std::vector<QByteArray> *listedSidecars)
{
    const qsizetype slash = fileName.lastIndexOf('/');
    const qsizetype dot = fileName.lastIndexOf('.');
    const QByteArray stem = dot > slash + 1 ? fileName.left(dot) : fileName;
    for (const QByteArray &base : {fileName, stem}) {
        for (const char *extension : {".xmp", ".XMP"}) {
            const QByteArray name = base + extension;
            if (listedSidecars != nullptr
                && !std::binary_search(listedSidecars->begin(), listedSidecars->end(), name))
                continue;
            const int fd = ::openat(folderFd, name.constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
            if (fd < 0)
                continue;
            struct stat status;
            Position position;
            if (::fstat(fd, &status) == 0 && S_ISREG(status.st_mode))
                position = xmpPosition(readSidecarMetadata(fd, status.st_size));
            ::close(fd);
            return position;
        }
    }
    return {};
}

bool mayHaveSidecar(PictureSkip skip)
{
    return skip != PictureSkip::None && skip != PictureSkip::NotReadable && skip != PictureSkip::NotAPicture;
}

}

PictureMetadata readPictureMetadataAt(int folderFd, const QByteArray &fileName,
                                      const std::vector<QByteArray> *listedSidecars)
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
    if (mayHaveSidecar(picture.skip)) {
        const Position own{picture.skip, picture.latitude, picture.longitude};
        takePosition(preferred(own, sidecarPosition(folderFd, fileName, listedSidecars)), picture);
    }
    return picture;
}

PictureMetadata readPictureMetadata(const QString &path)
{
    return readPictureMetadataAt(AT_FDCWD, QFile::encodeName(path));
}

bool isSidecarName(QByteArrayView fileName)
{
    return fileName.endsWith(".xmp") || fileName.endsWith(".XMP");
}

namespace {

const std::array imageExtensions = {
    u"jpg", u"jpeg", u"jpe", u"png", u"tif", u"tiff", u"webp", u"heic", u"heif", u"hif",
};
// raw formats of the common camera makers
const std::array rawExtensions = {
    u"dng", u"cr2", u"crw", u"nef", u"nrw", u"arw", u"sr2", u"srf", u"orf", u"rw2", u"pef", u"raf", u"srw", u"mrw",
};

template <typename Extensions>
bool hasExtensionOf(QStringView fileName, const Extensions &extensions)
{
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    if (dot <= 0)
        return false;
    const QStringView extension = fileName.mid(dot + 1);
    for (const char16_t *known : extensions)
        if (extension.compare(QStringView(known), Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

}

bool isMetadataPictureName(QStringView fileName)
{
    return hasExtensionOf(fileName, imageExtensions) || hasExtensionOf(fileName, rawExtensions);
}

bool isRawPictureFileName(QStringView fileName)
{
    return hasExtensionOf(fileName, rawExtensions);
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
