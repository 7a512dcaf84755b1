#pragma once
// A place's UTF-8 bytes as a QString, every character kept. QString::fromUtf8
// drops a byte order mark at the start, which would change a field that
// begins with one: the reader decodes whole lines, where such a mark stands
// inside the text and stays.

#include <QByteArrayView>
#include <QString>

// The byte order mark in UTF-8, which some editors write at a file's start.
inline constexpr QByteArrayView utf8ByteOrderMark("\xEF\xBB\xBF");

// The ASCII characters that QString::trimmed takes for blanks.
inline bool isTrimmedAsciiBlank(char byte)
{
    return byte == ' ' || (byte >= '\t' && byte <= '\r');
}

// The bytes without the ASCII blanks at either end.
inline QByteArrayView asciiTrimmed(QByteArrayView bytes)
{
    while (!bytes.isEmpty() && isTrimmedAsciiBlank(bytes.front()))
        bytes = bytes.sliced(1);
    while (!bytes.isEmpty() && isTrimmedAsciiBlank(bytes.back()))
        bytes.chop(1);
    return bytes;
}

// Whether a byte beyond ASCII stands at either end: it may belong to a blank
// that only QString::trimmed knows (a no-break space).
inline bool endsBeyondAscii(QByteArrayView bytes)
{
    return !bytes.isEmpty()
           && (static_cast<unsigned char>(bytes.front()) >= 0x80 || static_cast<unsigned char>(bytes.back()) >= 0x80);
}

inline QString textFromUtf8(QByteArrayView bytes)
{
    if (!bytes.startsWith(utf8ByteOrderMark))
        return QString::fromUtf8(bytes);
    return QChar(0xFEFF) + textFromUtf8(bytes.sliced(utf8ByteOrderMark.size()));
}
