#include "publish/data_file.h"

#include "script/escaped_utf8.h"

#include <QFile>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <charconv>
#include <cmath>

void appendNumber(QByteArray &bytes, double value)
{
    // JavaScript has no literal for these; no position the site writes is one.
    if (!std::isfinite(value))
        value = 0;
    char text[32];
    const auto end = std::to_chars(text, text + sizeof text, value).ptr;
    bytes.append(text, end - text);
}

void appendNumber(QByteArray &bytes, long long value)
{
    char text[24];
    const auto end = std::to_chars(text, text + sizeof text, value).ptr;
    bytes.append(text, end - text);
}

void appendStringLiteral(QByteArray &bytes, QByteArrayView utf8)
{
    const qsizetype start = bytes.size();
    bytes.resize(start + 2 + utf8.size() * mostEscapedBytesAUnit);
    char *out = bytes.data() + start;
    *out++ = '\'';
    out = copyEscapedUtf8(out, utf8, Escaping::JsString);
    *out++ = '\'';
    bytes.resize(out - bytes.data());
}

void appendStringLiteral(QByteArray &bytes, const QString &text)
{
    appendStringLiteral(bytes, QByteArrayView(text.toUtf8()));
}

namespace {

QString writeFailure(const QString &path, int error)
{
    return QStringLiteral("cannot write %1: %2").arg(path, QString::fromLocal8Bit(std::strerror(error)));
}

}

bool writeWholeFile(const QString &path, QByteArrayView bytes, QString &problem)
{
    // One open, the writes and one close: the site has tens of thousands of
    // files, and every further call on each is paid in the kernel.
    const int descriptor =
        ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (descriptor < 0) {
        problem = writeFailure(path, errno);
        return false;
    }
    const char *at = bytes.data();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t written = ::write(descriptor, at, std::size_t(left));
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0) {
            // A write of none with bytes left is a full disk that said nothing.
            const int error = written < 0 ? errno : ENOSPC;
            ::close(descriptor);
            problem = writeFailure(path, error);
            return false;
        }
        at += written;
        left -= written;
    }
#if defined(SYNC_FILE_RANGE_WRITE)
    // The disk writes start now, while the rest of the site is made, and
    // not all at the flush before the switch. Only a hint: where it fails,
    // the flush does the work.
    ::sync_file_range(descriptor, 0, 0, SYNC_FILE_RANGE_WRITE);
#endif
    if (::close(descriptor) != 0 && errno != EINTR) {
        problem = writeFailure(path, errno);
        return false;
    }
    return true;
}

void FirstProblem::set(const QString &problem)
{
    const std::lock_guard guard(lock);
    if (!failed.load(std::memory_order_relaxed)) {
        first = problem;
        failed.store(true, std::memory_order_relaxed);
    }
}

QString FirstProblem::text() const
{
    const std::lock_guard guard(lock);
    return first;
}
