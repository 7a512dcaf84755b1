#include "places/location_file_update.h"

#include "files/replaced_file.h"
#include "text/local_encoding.h"


#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

// The fourth ";"-separated field, trimmed; empty when the line has none.
QString fourthField(const QString &line)
{
    qsizetype start = 0;
    for (int field = 0; field < 3; ++field) {
        start = line.indexOf(QLatin1Char(';'), start);
        if (start < 0)
            return {};
        ++start;
    }
    const qsizetype end = line.indexOf(QLatin1Char(';'), start);
    return line.mid(start, end < 0 ? -1 : end - start).trimmed();
}

}

QSet<QString> picturesNamedIn(const QByteArray &bytes)
{
    QSet<QString> names;
    qsizetype start = 0;
    while (start < bytes.size()) {
        qsizetype end = bytes.indexOf('\n', start);
        if (end < 0)
            end = bytes.size();
        QByteArrayView line(bytes.constData() + start, end - start);
        // As the reader does: a zero byte ends the line's text.
        if (const qsizetype zero = line.indexOf('\0'); zero >= 0)
            line = line.first(zero);
        const QString name = fourthField(fromLocalEncoding(line));
        if (!name.isEmpty())
            names.insert(name);
        start = end + 1;
    }
    return names;
}

QByteArray withLinesAppended(const QByteArray &existing, const QStringList &lines)
{
    QByteArray bytes = existing;
    if (!bytes.isEmpty() && !bytes.endsWith('\n'))
        bytes += '\n';
    for (const QString &line : lines)
        bytes += toLocalEncoding(line) + '\n';
    return bytes;
}

bool readWholeFileAt(int folderFd, const QByteArray &fileName, QByteArray &bytes, QString &error)
{
    const int fd = ::openat(folderFd, fileName.constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
        error = QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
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

bool writeFileAtomically(const QString &path, const QByteArray &bytes, QString &error)
{
    return replaceFileWith(path, bytes, error);
}
