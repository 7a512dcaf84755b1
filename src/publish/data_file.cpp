/*
 * Appends numbers and string literals to a byte array as JavaScript text, and keeps the first
 * failure that several threads report. Numbers are formatted in a stack buffer and then copied,
 * while strings are escaped straight into the array.
 */
#include "publish/data_file.h"

#include "script/escaped_utf8.h"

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
    // Grown to the worst case first, because the escaper writes through a bare pointer; the resize
    // at the end trims what was not used.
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

void FirstProblem::set(const QString &problem)
{
    const std::lock_guard guard(lock);
    // Checked under the lock, so two threads failing together cannot both store a text.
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
