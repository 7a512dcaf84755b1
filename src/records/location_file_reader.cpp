#include "records/location_file_reader.h"

#include "records/coordinate_number.h"
#include "records/location_date.h"
#include "records/utf8_text.h"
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
    // Without a folder, not even an absolute name is looked up.
    return folderFd >= 0 && ::fstatat(folderFd, QFile::encodeName(name).constData(), &status, 0) == 0
           && S_ISREG(status.st_mode);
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
    // The map page takes 0,0 for a position that could not be read, and
    // that is what text that is no number gives: one finding says it all.
    if (latitude.value == 0 && longitude.value == 0) {
        addFinding(reading, LineProblem::ReadsAsZeroZero, field.trimmed().toString());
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
    if (reading.lineNumber == 1 && bytes.startsWith(utf8ByteOrderMark))
        addFinding(reading, LineProblem::ByteOrderMark, QString());
    if (!isValidInLocalEncoding(bytes))
        addFinding(reading, LineProblem::NotLocalEncoding, line.trimmed());
}

// A place's texts as QStrings, kept in the block as UTF-8. Its picture is
// kept only when it is its own, not the folder's default.
void keepDecodedPlace(FileReading &reading, const LocationRecord &record, bool ownImage)
{
    QByteArray line;
    const auto appendSpan = [&line](const QString &text) {
        const auto begin = std::uint32_t(line.size());
        line.append(text.toUtf8());
        return TextSpan{begin, std::uint32_t(line.size()) - begin};
    };
    PlaceBlock::LineSpans spans;
    spans.title = appendSpan(record.title);
    spans.latitude = appendSpan(record.latitude);
    spans.longitude = appendSpan(record.longitude);
    if (ownImage)
        spans.image = appendSpan(record.image);
    reading.result.places.appendLine(line, spans, record.date);
}

// The line decoded from the locale's encoding and read as text: what every
// line can take, and what the line checks need.
void readDecodedLine(FileReading &reading, QByteArrayView text)
{
    const QString line = fromLocalEncoding(text);
    if (reading.checks == LineChecks::On)
        checkBytes(reading, text, line);
    const LineFields fields = splitFields(line);
    if (fields.count < 3) {
        if (reading.checks == LineChecks::On && !isBlankLine(line))
            addFinding(reading, LineProblem::TooFewFields, line.trimmed());
        return;
    }
    LocationRecord record;
    record.link = reading.linkText;
    record.title = fields.field[0].toString();
    record.date = parseLocationDate(fields.field[1]);
    splitCoordinates(fields.field[2], record.latitude, record.longitude);
    record.image = reading.defaultImage;
    bool ownImage = false;
    if (fields.count > 3) {
        const QStringView image = fields.field[3].trimmed();
        if (!image.isEmpty()) {
            record.image = image.toString();
            ownImage = true;
        }
    }
    if (reading.checks == LineChecks::On) {
        reading.result.placeLines.push_back(reading.lineNumber);
        checkPlace(reading, fields, record);
    }
    keepDecodedPlace(reading, record, ownImage);
}

// Where a line's fields end: its first four ";" (the fourth ends the
// picture's field), and the first two "," of its third field. One pass over
// a short line costs less than a search for each.
struct Separators {
    qsizetype fieldEnds[fieldsUsed];
    qsizetype fieldEndCount = 0;
    qsizetype commas[2];
    qsizetype commaCount = 0;
};

Separators separatorsOf(QByteArrayView text)
{
    Separators found;
    const char *const data = text.data();
    for (qsizetype at = 0; at < text.size(); ++at) {
        const char byte = data[at];
        if (byte == ';') {
            found.fieldEnds[found.fieldEndCount++] = at;
            if (found.fieldEndCount == fieldsUsed)
                break;
        } else if (byte == ',' && found.fieldEndCount == 2 && found.commaCount < 2) {
            found.commas[found.commaCount++] = at;
        }
    }
    return found;
}

// The picture field trimmed as QStringView::trimmed would trim it. Blanks
// beyond ASCII (a no-break space) are left to the text reading.
TextSpan trimmedImage(QByteArrayView text, qsizetype begin, qsizetype end)
{
    const QByteArrayView field = asciiTrimmed(text.sliced(begin, end - begin));
    begin = field.data() - text.data();
    qsizetype size = field.size();
    if (endsBeyondAscii(field)) {
        const QString decoded = textFromUtf8(field);
        const QStringView trimmed = QStringView(decoded).trimmed();
        begin += QStringView(decoded).first(trimmed.data() - decoded.data()).toUtf8().size();
        size = trimmed.toUtf8().size();
    }
    return {std::uint32_t(begin), std::uint32_t(size)};
}

// The same reading straight from UTF-8 bytes, for valid UTF-8 in a UTF-8
// locale: the separators are ASCII, so the fields are the same bytes that
// the decoded line's fields encode, and the line is kept as it came.
void readUtf8Line(FileReading &reading, QByteArrayView text)
{
    const Separators separators = separatorsOf(text);
    if (separators.fieldEndCount < 2)
        return;
    const qsizetype end = text.size();
    const qsizetype titleEnd = separators.fieldEnds[0];
    const qsizetype dateEnd = separators.fieldEnds[1];
    const qsizetype coordinatesBegin = dateEnd + 1;
    const qsizetype coordinatesEnd = separators.fieldEndCount > 2 ? separators.fieldEnds[2] : end;
    PlaceBlock::LineSpans spans;
    spans.title = {0, std::uint32_t(titleEnd)};
    const qsizetype firstComma = separators.commaCount > 0 ? separators.commas[0] : coordinatesEnd;
    spans.latitude = {std::uint32_t(coordinatesBegin), std::uint32_t(firstComma - coordinatesBegin)};
    if (separators.commaCount > 0) {
        const qsizetype secondComma = separators.commaCount > 1 ? separators.commas[1] : coordinatesEnd;
        spans.longitude = {std::uint32_t(firstComma + 1), std::uint32_t(secondComma - firstComma - 1)};
    }
    if (separators.fieldEndCount > 2)
        spans.image = trimmedImage(text, coordinatesEnd + 1,
                                   separators.fieldEndCount > 3 ? separators.fieldEnds[3] : end);
    const QDate date = parseUtf8LocationDate(text.sliced(titleEnd + 1, dateEnd - titleEnd - 1));
    reading.result.places.appendLine(text, spans, date);
}

bool mayReadAsUtf8(const FileReading &reading)
{
    return reading.checks == LineChecks::Off && localEncodingIsUtf8();
}

bool startsWithByteOrderMark(QByteArrayView text)
{
    // Such a line goes the decoder's way, whatever it makes of the mark.
    return text.startsWith(utf8ByteOrderMark);
}

// Whether lines that end where `text` ends hold no zero byte and only valid
// UTF-8: then each of them does, and need not be looked at again.
bool isPlainUtf8(const FileReading &reading, QByteArrayView text)
{
    return mayReadAsUtf8(reading) && std::memchr(text.data(), 0, std::size_t(text.size())) == nullptr
           && text.isValidUtf8();
}

// One line, with its line feed (and a carriage return before it): the file
// is read without end-of-line translation. `plain` says isPlainUtf8 holds.
void readLine(FileReading &reading, QByteArrayView bytes, bool plain = false)
{
    ++reading.lineNumber;
    if (plain && !startsWithByteOrderMark(bytes)) {
        readUtf8Line(reading, bytes);
        return;
    }
    // A zero byte ends the line's text; the rest up to the line feed is dropped.
    const qsizetype zero = bytes.indexOf('\0');
    const QByteArrayView text = zero < 0 ? bytes : bytes.first(zero);
    if (mayReadAsUtf8(reading) && !startsWithByteOrderMark(text) && text.isValidUtf8())
        readUtf8Line(reading, text);
    else
        readDecodedLine(reading, text);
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
    // A line not yet ended may be the last one, without a line feed.
    const bool unended = !bytes.endsWith('\n');
    reading.result.places.reserve(lineFeedsIn(bytes) + (unended ? 1 : 0), bytes.size());
}

// Reads the file in blocks and hands on each line as soon as it is whole, so
// a large file is never held at once. `readBlock(into, size)` gives the
// next block's length, 0 at the end; a read error ends the file there, as
// the end of the file would.
template <typename ReadBlock>
void readLines(FileReading &reading, const ReadBlock &readBlock, qsizetype blockSize)
{
    QByteArray buffer;
    qsizetype searchedTo = 0; // buffer[0 .. searchedTo) holds no line feed
    for (;;) {
        const qsizetype filled = buffer.size();
        buffer.resize(filled + blockSize);
        const ssize_t got = readBlock(buffer.data() + filled, size_t(blockSize));
        buffer.resize(filled + std::max<ssize_t>(got, 0));
        if (got <= 0)
            break;
        reserveForLines(reading, QByteArrayView(buffer).sliced(filled));
        const char *const data = buffer.constData();
        const char *lineStart = data;
        const char *searchFrom = data + searchedTo;
        const char *const end = data + buffer.size();
        // Most blocks are plain throughout: checked once, not line by line.
        const auto *lastNewline = static_cast<const char *>(::memrchr(searchFrom, '\n', size_t(end - searchFrom)));
        const bool plain = lastNewline != nullptr && isPlainUtf8(reading, QByteArrayView(data, lastNewline + 1));
        while (const auto *newline = static_cast<const char *>(std::memchr(searchFrom, '\n', size_t(end - searchFrom)))) {
            readLine(reading, QByteArrayView(lineStart, newline + 1), plain);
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

template <typename ReadBlock>
LocationFileReading readFrom(const ReadBlock &readBlock, qsizetype blockSize, int folderFd, const QString &linkText,
                             const QString &defaultImage, LineChecks checks)
{
    FileReading reading{linkText, defaultImage, folderFd, checks, {}};
    reading.result.opened = true;
    reading.result.places = PlaceBlock(linkText, defaultImage);
    readLines(reading, readBlock, blockSize);
    reading.result.places.seal();
    return std::move(reading.result);
}

LocationFileReading readOpenedFile(int fd, int folderFd, const QString &linkText, const QString &defaultImage,
                                   LineChecks checks)
{
    const auto readBlock = [fd](char *into, size_t size) {
        ssize_t got;
        do
            got = ::read(fd, into, size);
        while (got < 0 && errno == EINTR);
        return got;
    };
    // Blocks of the file's size, up to a megabyte: most files hold a few
    // lines, and a megabyte's buffer for each would be mapped, faulted in
    // and unmapped again. A file that grows meanwhile is read on all the same.
    constexpr qsizetype largestBlock = 1 << 20;
    constexpr qsizetype smallestBlock = 1 << 12;
    struct stat status;
    const qsizetype blockSize = ::fstat(fd, &status) == 0 && S_ISREG(status.st_mode)
                                    ? std::clamp(qsizetype(status.st_size) + 1, smallestBlock, largestBlock)
                                    : largestBlock;
    LocationFileReading reading = readFrom(readBlock, blockSize, folderFd, linkText, defaultImage, checks);
    ::close(fd);
    return reading;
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

LocationFileReading readLocationBytes(QByteArrayView bytes, const QString &linkText, const QString &defaultImage,
                                      LineChecks checks, int folderFd)
{
    qsizetype taken = 0;
    const auto readBlock = [&](char *into, size_t size) {
        const qsizetype length = std::min(qsizetype(size), bytes.size() - taken);
        if (length > 0)
            std::memcpy(into, bytes.data() + taken, size_t(length));
        taken += length;
        return ssize_t(length);
    };
    // One block holds it all, and no more room is taken than it needs.
    return readFrom(readBlock, bytes.size() + 1, folderFd, linkText, defaultImage, checks);
}
