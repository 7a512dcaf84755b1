#include "records/location_file_reader.h"

#include "records/coordinate_number.h"
#include "records/location_date.h"
#include "text/local_encoding.h"

#include <QFile>
#include <QStringView>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <limits>

namespace {

constexpr qsizetype fieldsUsed = 4;

struct LineFields {
    QStringView field[fieldsUsed];
    qsizetype count = 0; // at most fieldsUsed
};

// As split(';', Qt::KeepEmptyParts) would give them (Qt 4 spelled the flag
// QString::KeepEmptyParts), but only the fields that are used: a line of
// millions of separators must not become a list of millions of parts.
LineFields splitFields(QStringView line)
{
    LineFields fields;
    qsizetype start = 0;
    while (fields.count < fieldsUsed) {
        const qsizetype separator = line.indexOf(u';', start);
        fields.field[fields.count++] = line.mid(start, separator < 0 ? -1 : separator - start);
        if (separator < 0)
            break;
        start = separator + 1;
    }
    return fields;
}

// Splits "latitude,longitude" at every ",", keeping empty parts; a text
// without "," gives an empty longitude, and parts after the second go.
void splitCoordinates(QStringView text, QString &latitude, QString &longitude)
{
    const qsizetype first = text.indexOf(u',');
    if (first < 0) {
        latitude = text.toString();
        return;
    }
    latitude = text.left(first).toString();
    const qsizetype second = text.indexOf(u',', first + 1);
    longitude = text.mid(first + 1, second < 0 ? -1 : second - first - 1).toString();
}

// What the reading of one file needs besides its bytes.
struct FileReading {
    const QString &linkText;
    const QString &defaultImage;
    int folderFd;        // where named pictures are looked for when checking
    LineChecks checks;
    LocationFileReading result;
    qsizetype lineNumber = 0;
};

bool isBlankLine(QStringView line)
{
    return line.trimmed().isEmpty();
}

struct Coordinate {
    bool isNumber = false;
    double value = 0;
};

Coordinate readCoordinate(const QString &text)
{
    // NaN and the infinities convert, but no map can place them.
    const std::optional<double> number = coordinateNumber(text);
    return {number && std::isfinite(*number), number.value_or(0.0)};
}

// A picture named "19,0" or "12" is most likely a coordinate that a
// decimal comma pushed out of its field.
bool readsAsNumber(QStringView text)
{
    qsizetype at = text.startsWith(u'-') || text.startsWith(u'+') ? 1 : 0;
    const auto digits = [&] {
        const qsizetype from = at;
        while (at < text.size() && text[at] >= u'0' && text[at] <= u'9')
            ++at;
        return at > from;
    };
    if (!digits())
        return false;
    if (at < text.size() && (text[at] == u',' || text[at] == u'.')) {
        ++at;
        if (!digits())
            return false;
    }
    return at == text.size();
}

bool pictureExists(int folderFd, const QString &name)
{
    struct stat status;
    return ::fstatat(folderFd, QFile::encodeName(name).constData(), &status, 0) == 0 && S_ISREG(status.st_mode);
}

void addFinding(FileReading &reading, LineProblem problem, const QString &text)
{
    reading.result.findings.push_back({reading.lineNumber, problem, text});
}

void checkCoordinate(FileReading &reading, const QString &text, const Coordinate &coordinate, double limit,
                     LineProblem notNumber, LineProblem outOfRange)
{
    if (!coordinate.isNumber)
        addFinding(reading, notNumber, text.trimmed());
    else if (std::abs(coordinate.value) > limit)
        addFinding(reading, outOfRange, text.trimmed());
}

// `rangesMatter` is false when a decimal comma has made the numbers what they
// are: the finding about that says it all.
void checkCoordinates(FileReading &reading, QStringView field, const LocationRecord &place, bool rangesMatter)
{
    // Without a "," the latitude is the whole field: one mistake, one finding.
    const qsizetype commas = field.count(u',');
    if (commas == 0) {
        addFinding(reading, LineProblem::NoLongitude, field.trimmed().toString());
        return;
    }
    if (commas > 1)
        addFinding(reading, LineProblem::ExtraCommas, field.trimmed().toString());
    const Coordinate latitude = readCoordinate(place.latitude);
    const Coordinate longitude = readCoordinate(place.longitude);
    const bool swapped = rangesMatter && latitude.isNumber && longitude.isNumber && std::abs(latitude.value) > 90
                         && std::abs(latitude.value) <= 180 && std::abs(longitude.value) <= 90;
    if (swapped) {
        addFinding(reading, LineProblem::CoordinatesSwapped, field.trimmed().toString());
        return;
    }
    const double anyValue = std::numeric_limits<double>::infinity();
    checkCoordinate(reading, place.latitude, latitude, rangesMatter ? 90 : anyValue, LineProblem::LatitudeNotNumber,
                    LineProblem::LatitudeOutOfRange);
    checkCoordinate(reading, place.longitude, longitude, rangesMatter ? 180 : anyValue,
                    LineProblem::LongitudeNotNumber, LineProblem::LongitudeOutOfRange);
}

bool namesPicture(const FileReading &reading, const LineFields &fields, const LocationRecord &place)
{
    return fields.count > 3 && place.image != reading.defaultImage;
}

void checkPicture(FileReading &reading, const LineFields &fields, const LocationRecord &place)
{
    if (!namesPicture(reading, fields, place))
        return;
    if (readsAsNumber(place.image))
        addFinding(reading, LineProblem::PictureIsNumber,
                   fields.field[2].trimmed().toString() + QLatin1Char(';') + place.image);
    else if (!pictureExists(reading.folderFd, place.image))
        addFinding(reading, LineProblem::PictureMissing, place.image);
}

void checkPlace(FileReading &reading, const LineFields &fields, const LocationRecord &place)
{
    const QStringView date = fields.field[1];
    if (place.date.isNull() && !date.trimmed().isEmpty())
        addFinding(reading, LineProblem::DateNotRecognised, date.toString());
    const bool pictureIsNumber = namesPicture(reading, fields, place) && readsAsNumber(place.image);
    checkCoordinates(reading, fields.field[2], place, !pictureIsNumber);
    checkPicture(reading, fields, place);
}

// What concerns the line's bytes rather than its fields.
void checkBytes(FileReading &reading, QByteArrayView bytes, const QString &line)
{
    if (reading.lineNumber == 1 && bytes.startsWith("\xEF\xBB\xBF"))
        addFinding(reading, LineProblem::ByteOrderMark, QString());
    if (!isValidInLocalEncoding(bytes))
        addFinding(reading, LineProblem::NotLocalEncoding, line.trimmed());
}

// One line, with its line feed (and a carriage return before it): the file
// is read without end-of-line translation.
void readLine(FileReading &reading, QByteArrayView bytes)
{
    ++reading.lineNumber;
    // A zero byte ends the line's text; the rest up to the line feed is dropped.
    const qsizetype zero = bytes.indexOf('\0');
    const QByteArrayView text = zero < 0 ? bytes : bytes.first(zero);
    const QString line = fromLocalEncoding(text);
    if (reading.checks == LineChecks::On)
        checkBytes(reading, text, line);
    const LineFields fields = splitFields(line);
    if (fields.count < 3) {
        if (reading.checks == LineChecks::On && !isBlankLine(line))
            addFinding(reading, LineProblem::TooFewFields, line.trimmed());
        return;
    }
    LocationRecord &record = reading.result.places.emplace_back();
    record.link = reading.linkText;
    record.title = fields.field[0].toString();
    record.date = parseLocationDate(fields.field[1]);
    splitCoordinates(fields.field[2], record.latitude, record.longitude);
    record.image = reading.defaultImage;
    if (fields.count > 3) {
        const QStringView image = fields.field[3].trimmed();
        if (!image.isEmpty())
            record.image = image.toString();
    }
    if (reading.checks == LineChecks::On) {
        reading.result.placeLines.push_back(reading.lineNumber);
        checkPlace(reading, fields, record);
    }
}

// memchr leaps over a line's bytes at once where a plain count would
// compare them one by one.
std::size_t lineFeedsIn(QByteArrayView bytes)
{
    std::size_t count = 0;
    const char *at = bytes.data();
    const char *const end = at + bytes.size();
    while (at < end) {
        const auto *feed = static_cast<const char *>(std::memchr(at, '\n', std::size_t(end - at)));
        if (feed == nullptr)
            break;
        ++count;
        at = feed + 1;
    }
    return count;
}

// Room for every line in the bytes just read, so that a file read in one go
// moves no place and leaves no room unused but for the lines that give none.
void reserveForLines(FileReading &reading, QByteArrayView bytes)
{
    LocationFileReading &result = reading.result;
    // A line not yet ended may be the last one, without a line feed.
    const bool unended = !bytes.endsWith('\n');
    const std::size_t lines = lineFeedsIn(bytes) + (unended ? 1 : 0);
    const std::size_t needed = result.places.size() + lines;
    if (needed > result.places.capacity())
        result.places.reserve(std::max(needed, 2 * result.places.capacity()));
}

// Reads the file in blocks and hands on each line as soon as it is whole, so
// a large file is never held at once. A read error ends the file there, as
// the end of the file would.
void readLines(FileReading &reading, int fd)
{
    constexpr qsizetype blockSize = 1 << 20;
    QByteArray buffer;
    qsizetype searchedTo = 0; // buffer[0 .. searchedTo) holds no line feed
    for (;;) {
        const qsizetype filled = buffer.size();
        buffer.resize(filled + blockSize);
        ssize_t got;
        do {
            got = ::read(fd, buffer.data() + filled, size_t(blockSize));
        } while (got < 0 && errno == EINTR);
        buffer.resize(filled + std::max<ssize_t>(got, 0));
        if (got <= 0)
            break;
        reserveForLines(reading, QByteArrayView(buffer).sliced(filled));
        const char *const data = buffer.constData();
        const char *lineStart = data;
        const char *searchFrom = data + searchedTo;
        const char *const end = data + buffer.size();
        while (const auto *newline = static_cast<const char *>(std::memchr(searchFrom, '\n', size_t(end - searchFrom)))) {
            readLine(reading, QByteArrayView(lineStart, newline + 1));
            lineStart = newline + 1;
            searchFrom = lineStart;
        }
        buffer.remove(0, lineStart - data);
        searchedTo = buffer.size();
    }
    // A last line without a line feed runs to the end of the file.
    if (!buffer.isEmpty())
        readLine(reading, buffer);
}

LocationFileReading readOpenedFile(int fd, int folderFd, const QString &linkText, const QString &defaultImage,
                                   LineChecks checks)
{
    FileReading reading{linkText, defaultImage, folderFd, checks, {}};
    reading.result.opened = true;
    readLines(reading, fd);
    ::close(fd);
    return std::move(reading.result);
}

}

LocationFileReading readLocationFile(const QString &filePath, const QString &linkText, const QString &defaultImage,
                                     LineChecks checks)
{
    const int fd = ::open(QFile::encodeName(filePath).constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return {};
    int folderFd = -1;
    if (checks == LineChecks::On) {
        const qsizetype slash = filePath.lastIndexOf(QLatin1Char('/'));
        const QString folder = slash < 0 ? QStringLiteral(".") : slash == 0 ? QStringLiteral("/") : filePath.left(slash);
        folderFd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    }
    LocationFileReading reading = readOpenedFile(fd, folderFd, linkText, defaultImage, checks);
    if (folderFd >= 0)
        ::close(folderFd);
    return reading;
}

LocationFileReading readLocationFileAt(int folderFd, const QByteArray &fileName, const QString &linkText,
                                       const QString &defaultImage, LineChecks checks)
{
    const int fd = ::openat(folderFd, fileName.constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return {};
    return readOpenedFile(fd, folderFd, linkText, defaultImage, checks);
}

LocationFileReading readOpenedLocationFile(int fd, const QString &linkText, const QString &defaultImage)
{
    return readOpenedFile(fd, -1, linkText, defaultImage, LineChecks::Off);
}
