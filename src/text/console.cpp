/*
 * Turns text into the locale's bytes, or takes bytes as they are, and passes them to one helper
 * that writes, ends and flushes the line.
 */
#include "text/console.h"

#include "text/local_encoding.h"

#include <cstdio>

namespace {
void writeLine(std::FILE *stream, QByteArrayView bytes)
{
    std::fwrite(bytes.data(), 1, size_t(bytes.size()), stream);
    std::fputc('\n', stream);
    std::fflush(stream);
}
}

void printLine(const QString &text)
{
    writeLine(stdout, toLocalEncoding(text));
}

void printLineBytes(QByteArrayView bytes)
{
    writeLine(stdout, bytes);
}

void printErrorLine(const QString &text)
{
    writeLine(stderr, toLocalEncoding(text));
}
