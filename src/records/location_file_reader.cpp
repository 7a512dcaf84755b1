#include "records/location_file_reader.h"

#include "driver/local_encoding.h"
#include "records/group_list.h"
#include "records/location_date.h"

#include <QFile>
#include <QStringView>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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

void readLine(QByteArrayView bytes, const QString &linkText, const QString &defaultImage)
{
    const QString line = fromLocalEncoding(bytes);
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

// Whatever was read before an error still counts, as it would for a
// reader that takes the file line by line.
QByteArray readAllFrom(int fd)
{
    QByteArray content;
    struct stat status;
    if (::fstat(fd, &status) == 0 && status.st_size > 0)
        content.reserve(qsizetype(status.st_size) + 1);
    char buffer[65536];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return content;
        content.append(buffer, got);
    }
}

}

void readLocationLines(QByteArrayView content, const QString &linkText, const QString &defaultImage)
{
    const char *position = content.data();
    const char *const end = position + content.size();
    while (position < end) {
        // Lines keep their "\n" (and a "\r" before it): no end-of-line translation.
        const auto *newline = static_cast<const char *>(std::memchr(position, '\n', size_t(end - position)));
        const char *lineEnd = newline == nullptr ? end : newline + 1;
        // A zero byte ends the line's text; the rest up to "\n" is dropped.
        const auto *zero = static_cast<const char *>(std::memchr(position, '\0', size_t(lineEnd - position)));
        const char *textEnd = zero == nullptr ? lineEnd : zero;
        readLine(QByteArrayView(position, textEnd - position), linkText, defaultImage);
        position = lineEnd;
    }
}

void readLocationFile(const QString &filePath, const QString &linkText, const QString &defaultImage)
{
    QFile file(filePath);
    if (!file.open(QIODevice::ReadOnly))
        return;
    const QByteArray content = file.readAll();
    file.close();
    readLocationLines(content, linkText, defaultImage);
}

void readLocationFileAt(int folderFd, const QByteArray &fileName, const QString &linkText,
                        const QString &defaultImage)
{
    const int fd = ::openat(folderFd, fileName.constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return;
    const QByteArray content = readAllFrom(fd);
    ::close(fd);
    readLocationLines(content, linkText, defaultImage);
}
