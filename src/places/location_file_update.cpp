#include "places/location_file_update.h"

#include "files/replaced_file.h"
#include "records/coordinate_number.h"
#include "text/local_encoding.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <optional>

namespace {

struct LineFields {
    QString coordinates; // the third field
    QString picture;     // the fourth, trimmed
    bool isPlace = false; // three fields at least
};

// The line's fields as the reader splits them.
LineFields fieldsOf(const QString &line)
{
    const QStringList parts = line.split(QLatin1Char(';'));
    LineFields fields;
    fields.isPlace = parts.size() >= 3;
    if (fields.isPlace)
        fields.coordinates = parts[2];
    if (parts.size() >= 4)
        fields.picture = parts[3].trimmed();
    return fields;
}

// The place of "latitude,longitude" when both are numbers on the globe and
// not exactly 0,0, which is what a text that is no number reads as.
std::optional<PlacePoint> heldPosition(const QString &coordinates)
{
    const QStringList parts = coordinates.split(QLatin1Char(','));
    if (parts.size() < 2)
        return std::nullopt;
    const std::optional<double> latitude = coordinateNumber(parts[0]);
    const std::optional<double> longitude = coordinateNumber(parts[1]);
    if (!latitude || !longitude || !std::isfinite(*latitude) || !std::isfinite(*longitude)
        || std::abs(*latitude) > 90 || std::abs(*longitude) > 180 || (*latitude == 0 && *longitude == 0))
        return std::nullopt;
    return PlacePoint{*latitude, *longitude};
}

}

void addPlacesHeldIn(const QByteArray &bytes, HeldPlaces &held)
{
    qsizetype start = 0;
    while (start < bytes.size()) {
        qsizetype end = bytes.indexOf('\n', start);
        if (end < 0)
            end = bytes.size();
        QByteArrayView line(bytes.constData() + start, end - start);
        // As the reader does: a zero byte ends the line's text.
        if (const qsizetype zero = line.indexOf('\0'); zero >= 0)
            line = line.first(zero);
        const LineFields fields = fieldsOf(fromLocalEncoding(line));
        if (fields.isPlace) {
            if (!fields.picture.isEmpty())
                held.pictures.insert(fields.picture);
            if (const std::optional<PlacePoint> position = heldPosition(fields.coordinates))
                held.positions.push_back(*position);
        }
        start = end + 1;
    }
}

QByteArray withLinesAppended(const QByteArray &existing, const QStringList &lines)
{
    const qsizetype firstEnd = existing.indexOf('\n');
    const QByteArray lineEnd = firstEnd > 0 && existing[firstEnd - 1] == '\r' ? "\r\n" : "\n";
    QByteArray bytes = existing;
    if (!bytes.isEmpty() && !bytes.endsWith('\n'))
        bytes += lineEnd;
    for (const QString &line : lines)
        bytes += toLocalEncoding(line) + lineEnd;
    return bytes;
}

bool readWholeFileAt(int folderFd, const QByteArray &fileName, QByteArray &bytes, QString &error,
                     FileIdentity *identity)
{
    const int fd = ::openat(folderFd, fileName.constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
        error = QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    // Taken before the bytes, so that a change while they are read shows.
    if (identity != nullptr)
        *identity = openFileIdentity(fd);
    bytes.clear();
    char block[64 * 1024];
    for (;;) {
        const ssize_t got = ::read(fd, block, sizeof block);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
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
