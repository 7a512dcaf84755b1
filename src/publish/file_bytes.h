#pragma once
// A data file's bytes built piece by piece through a pointer into room
// made ahead: the tile and date files of a level are millions of short
// pieces, and each QByteArray append is a call that checks its sharing
// and its room. The pieces read as data_file.h writes them.

#include "script/escaped_utf8.h"

#include <QByteArray>
#include <QByteArrayView>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <string_view>

class FileBytes {
public:
    void put(char byte)
    {
        makeRoom(1);
        *at++ = byte;
    }

    void put(std::string_view text)
    {
        // An empty text may have no bytes at all to copy from.
        if (text.empty())
            return;
        makeRoom(qsizetype(text.size()));
        std::memcpy(at, text.data(), text.size());
        at += text.size();
    }

    void putBytes(QByteArrayView text) { put(std::string_view(text.data(), std::size_t(text.size()))); }

    void number(long long value)
    {
        makeRoom(24);
        at = std::to_chars(at, at + 24, value).ptr;
    }

    // The shortest decimal text that reads back as the same double; 0 for
    // what JavaScript has no literal for.
    void number(double value)
    {
        makeRoom(32);
        at = std::to_chars(at, at + 32, std::isfinite(value) ? value : 0.0).ptr;
    }

    // Between apostrophes, escaped as the marker script escapes its texts;
    // `utf8` must be valid UTF-8.
    void stringLiteral(QByteArrayView utf8)
    {
        makeRoom(2 + utf8.size() * mostEscapedBytesAUnit);
        *at++ = '\'';
        at = copyEscapedUtf8(at, utf8, Escaping::JsString);
        *at++ = '\'';
    }

    // Room for `most` bytes in all, made at once where that is known ahead.
    void reserve(qsizetype most)
    {
        if (most > used())
            makeRoom(most - used());
    }

    QByteArray take()
    {
        bytes.resize(used());
        at = end = nullptr;
        return std::move(bytes);
    }

private:
    // Nothing is put before the first room is made.
    qsizetype used() const { return bytes.isEmpty() ? 0 : at - bytes.data(); }

    void makeRoom(qsizetype most)
    {
        if (end - at < most)
            grow(most);
    }

    void grow(qsizetype most)
    {
        const qsizetype kept = used();
        bytes.resize(std::max<qsizetype>({kept + most, 2 * bytes.size(), 4096}));
        at = bytes.data() + kept;
        end = bytes.data() + bytes.size();
    }

    QByteArray bytes;
    char *at = nullptr;
    char *end = nullptr;
};
