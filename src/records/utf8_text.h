#pragma once
// A place's UTF-8 bytes as a QString, every character kept. QString::fromUtf8
// drops a byte order mark at the start, which would change a field that
// begins with one: the reader decodes whole lines, where such a mark stands
// inside the text and stays.

#include <QByteArrayView>
#include <QString>

inline QString textFromUtf8(QByteArrayView bytes)
{
    constexpr QByteArrayView byteOrderMark("\xEF\xBB\xBF");
    if (!bytes.startsWith(byteOrderMark))
        return QString::fromUtf8(bytes);
    return QChar(0xFEFF) + textFromUtf8(bytes.sliced(byteOrderMark.size()));
}
