/*
 * Reads a location file's raw bytes, takes from them the pictures and positions already held, and
 * builds and writes the longer file. The bytes and the identity from one `readWholeFileAt` belong
 * together: lines are appended to those bytes, and `writeFileAtomically` takes that identity to
 * notice a change in between. Old content is never decoded and encoded again, so it stays the same
 * byte for byte. No state is kept between calls.
 */
#include "places/location_file_update.h"

#include "files/replaced_file.h"
#include "records/coordinate_number.h"
#include "records/location_file_reader.h"
#include "text/local_encoding.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <optional>

namespace {

// The place of "latitude,longitude" when both are numbers on the globe and
// not exactly 0,0, which is what a text that is no number reads as.
std::optional<PlacePoint> heldPosition(const QString &latitudeText, const QString &longitudeText)
{
    const std::optional<double> latitude = coordinateNumber(latitudeText);
    const std::optional<double> longitude = coordinateNumber(longitudeText);
    // NaN would pass both range comparisons, hence the finite checks. Only both zeros together are
    // refused: 0,9 is a place, while 91,10 is not.
    if (!latitude || !longitude || !std::isfinite(*latitude) || !std::isfinite(*longitude)
        || std::abs(*latitude) > 90 || std::abs(*longitude) > 180 || (*latitude == 0 && *longitude == 0))
        return std::nullopt;
    return PlacePoint{*latitude, *longitude};
}

}

void addPlacesHeldIn(const QByteArray &bytes, HeldPlaces &held)
{
    // Without a default picture, a place names one only in its fourth field.
    const LocationFileReading reading = readLocationBytes(bytes, QString(), QString());
    for (const StoredPlace &place : reading.places) {
        const LocationRecord record = place.record();
        // Picture and position are taken independently: a line with unusable coordinates still
        // holds its picture, and one without a picture still holds its position.
        if (!record.image.isEmpty())
            held.pictures.insert(record.image);
        if (const std::optional<PlacePoint> position = heldPosition(record.latitude, record.longitude))
            held.positions.push_back(*position);
    }
}

QByteArray withLinesAppended(const QByteArray &existing, const QStringList &lines)
{
    const qsizetype firstEnd = existing.indexOf('\n');
    // `firstEnd` is -1 without any line end and 0 when the first line is empty; both give "\n" and
    // keep the index before it from going below 0. For "ab\r\n" it is 3, and byte 2 is the '\r'.
    const QByteArray lineEnd = firstEnd > 0 && existing[firstEnd - 1] == '\r' ? "\r\n" : "\n";
    QByteArray bytes = existing;
    // Without this the first new line would run on from the last old one. Empty content gets no
    // line end, so the file does not start with a blank line.
    if (!bytes.isEmpty() && !bytes.endsWith('\n'))
        bytes += lineEnd;
    for (const QString &line : lines)
        bytes += toLocalEncoding(line) + lineEnd;
    return bytes;
}

bool readWholeFileAt(int folderFd, const QByteArray &fileName, QByteArray &bytes, QString &error,
                     FileIdentity *identity)
{
    // O_NONBLOCK keeps the open from waiting for a writer when the name is a pipe.
    const int fd = ::openat(folderFd, fileName.constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
        error = QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    // Taken before the bytes, so that a change while they are read shows.
    if (identity != nullptr)
        *identity = openFileIdentity(fd);
    // Drops what the caller's array held before. After a read error it may hold the first part of
    // the file, so it counts only when true is returned.
    bytes.clear();
    char block[64 * 1024];
    for (;;) {
        const ssize_t got = ::read(fd, block, sizeof block);
        // A signal came before any byte was read; the same read is tried again.
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            // The reason is taken before the close, which may change errno.
            error = QString::fromLocal8Bit(std::strerror(errno));
            ::close(fd);
            return false;
        }
        if (got == 0)
            break;
        bytes.append(block, got);
    }
    ::close(fd);
    return true;
}

bool writeFileAtomically(const QString &path, const QByteArray &bytes, QString &error,
                         const std::optional<FileIdentity> &expected, bool *changed)
{
    return replaceFileWith(path, bytes, error, expected, changed);
}
