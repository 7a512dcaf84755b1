/*
 * Tries the strictest encoding first: valid UTF-8 wins, then the bytes 0x80 to 0x9F decide between
 * Windows-1252 and Latin-1.
 */
#include "text/guessed_encoding.h"

#include "text/local_encoding.h"

#include <algorithm>

namespace {

// The five bytes of 0x80 to 0x9F that Windows-1252 leaves without a character.
bool isWindows1252Character(unsigned char byte)
{
    return byte != 0x81 && byte != 0x8D && byte != 0x8F && byte != 0x90 && byte != 0x9D;
}

}

GuessedEncoding guessedEncoding(QByteArrayView bytes)
{
    if (bytes.isValidUtf8())
        return {QStringLiteral("UTF-8"), QStringLiteral("utf-8")};
    const auto isWindows1252Only = [](char byte) {
        const auto value = static_cast<unsigned char>(byte);
        return value >= 0x80 && value <= 0x9F;
    };
    const bool hasWindows1252Only = std::any_of(bytes.begin(), bytes.end(), isWindows1252Only);
    const bool fitsWindows1252 = std::none_of(bytes.begin(), bytes.end(), [&](char byte) {
        return isWindows1252Only(byte) && !isWindows1252Character(static_cast<unsigned char>(byte));
    });
    // Both must hold: bytes 93 41 94 give Windows-1252, while 93 81 falls to Latin-1 because 0x81
    // has no character there. A lone E9 is Latin-1 too, as it reads the same in both.
    if (hasWindows1252Only && fitsWindows1252)
        return {QStringLiteral("Windows-1252"), QStringLiteral("cp1252")};
    return {QStringLiteral("Latin-1"), QStringLiteral("latin1")};
}

QString localEncodingForIconv()
{
    return localEncodingIsUtf8() ? QStringLiteral("utf-8") : localEncodingName();
}
