#include "records/location_file_reader.h"

#include "driver/local_encoding.h"
#include "records/group_list.h"
#include "records/location_date.h"

#include <QFile>
#include <QStringView>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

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

// One line, with its line feed (and a carriage return before it): the file
// is read without end-of-line translation.
void readLine(QByteArrayView bytes, const QString &linkText, const QString &defaultImage)
{
    // A zero byte ends the line's text; the rest up to the line feed is dropped.
    const qsizetype zero = bytes.indexOf('\0');
    const QString line = fromLocalEncoding(zero < 0 ? bytes : bytes.first(zero));
    const LineFields fields = splitFields(line);
    if (fields.count < 3)
        return;
    auto *record = new LocationRecord;
    record->link = linkText;
    record->title = fields.field[0].toString();
    record->date = parseLocationDate(fields.field[1]);
    splitCoordinates(fields.field[2], record->latitude, record->longitude);
    record->image = defaultImage;
    if (fields.count > 3) {
        const QStringView image = fields.field[3].trimmed();
        if (!image.isEmpty())
            record->image = image.toString();
    }
    appendGroup(record);
}

// Reads the file in blocks and hands on each line as soon as it is whole, so
// a large file is never held at once. A read error ends the file there, as
// the end of the file would.
void readLines(int fd, const QString &linkText, const QString &defaultImage)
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
        const char *const data = buffer.constData();
        const char *lineStart = data;
        const char *searchFrom = data + searchedTo;
        const char *const end = data + buffer.size();
        while (const auto *newline = static_cast<const char *>(std::memchr(searchFrom, '\n', size_t(end - searchFrom)))) {
            readLine(QByteArrayView(lineStart, newline + 1), linkText, defaultImage);
            lineStart = newline + 1;
            searchFrom = lineStart;
        }
        buffer.remove(0, lineStart - data);
        searchedTo = buffer.size();
    }
    // A last line without a line feed runs to the end of the file.
    if (!buffer.isEmpty())
        readLine(buffer, linkText, defaultImage);
}

}

void readLocationFile(const QString &filePath, const QString &linkText, const QString &defaultImage)
{
    const int fd = ::open(QFile::encodeName(filePath).constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return;
    readLines(fd, linkText, defaultImage);
    ::close(fd);
}

void readLocationFileAt(int folderFd, const QByteArray &fileName, const QString &linkText,
                        const QString &defaultImage)
{
    const int fd = ::openat(folderFd, fileName.constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return;
    readLines(fd, linkText, defaultImage);
    ::close(fd);
}
