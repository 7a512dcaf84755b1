#include "publish/data_file.h"

#include "script/escaped_utf8.h"

#include <QFile>

#include <fcntl.h>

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

bool writeWholeFile(const QString &path, QByteArrayView bytes, QString &problem)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly) || file.write(bytes.data(), bytes.size()) != bytes.size()
        || !file.flush()) {
        problem = QStringLiteral("cannot write %1: %2").arg(path, file.errorString());
        return false;
    }
#if defined(SYNC_FILE_RANGE_WRITE)
    // The disk writes start now, while the rest of the site is made, and
    // not all at the flush before the switch. Only a hint: where it fails,
    // the flush does the work.
    ::sync_file_range(file.handle(), 0, 0, SYNC_FILE_RANGE_WRITE);
#endif
    file.close();
    if (file.error() != QFileDevice::NoError) {
        problem = QStringLiteral("cannot write %1: %2").arg(path, file.errorString());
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
