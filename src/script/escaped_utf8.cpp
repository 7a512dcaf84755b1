#include "script/escaped_utf8.h"

#include "script/replacements.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string_view>

namespace {

// What stands for each ASCII character; empty where it stays itself.
using AsciiReplacements = std::array<std::string_view, 128>;

// Escaping a label's text for HTML and then for JavaScript is one table
// lookup only because no entity holds a character JavaScript escapes.
constexpr bool entitiesNeedNoJsEscaping()
{
    for (char16_t character = 0; character < 128; ++character)
        for (const char inEntity : htmlReplacement(character))
            if (!jsStringReplacement(char16_t(inEntity)).empty())
                return false;
    return true;
}
static_assert(entitiesNeedNoJsEscaping());

constexpr AsciiReplacements replacementsFor(Escaping escaping)
{
    AsciiReplacements replacements{};
    for (char16_t character = 0; character < 128; ++character) {
        // A label's text is HTML-escaped first; its entities stand as they are.
        const std::string_view html = escaping == Escaping::LabelText ? htmlReplacement(character) : std::string_view();
        replacements[character] = html.empty() ? jsStringReplacement(character) : html;
    }
    return replacements;
}

constexpr AsciiReplacements jsStringReplacements = replacementsFor(Escaping::JsString);
constexpr AsciiReplacements labelTextReplacements = replacementsFor(Escaping::LabelText);

char *appendCodePoint(char *out, char32_t code)
{
    if (code < 0x800) {
        *out++ = char(0xc0 | (code >> 6));
    } else if (code < 0x10000) {
        *out++ = char(0xe0 | (code >> 12));
        *out++ = char(0x80 | ((code >> 6) & 0x3f));
    } else {
        *out++ = char(0xf0 | (code >> 18));
        *out++ = char(0x80 | ((code >> 12) & 0x3f));
        *out++ = char(0x80 | ((code >> 6) & 0x3f));
    }
    *out++ = char(0x80 | (code & 0x3f));
    return out;
}

// The bytes that may start something to replace: the ASCII characters
// replaced, and the first byte of U+2028 and U+2029 (E2 80 A8 and A9).
using SpecialBytes = std::array<bool, 256>;

constexpr SpecialBytes specialBytesOf(const AsciiReplacements &replacements)
{
    SpecialBytes special{};
    for (std::size_t byte = 0; byte < 128; ++byte)
        special[byte] = !replacements[byte].empty();
    special[0xe2] = true;
    return special;
}

constexpr SpecialBytes jsStringSpecialBytes = specialBytesOf(jsStringReplacements);
constexpr SpecialBytes labelTextSpecialBytes = specialBytesOf(labelTextReplacements);

char *appendText(char *out, std::string_view text)
{
    return std::copy(text.begin(), text.end(), out);
}

}

char *writeEscapedUtf8(char *out, QStringView text, Escaping escaping)
{
    const AsciiReplacements &replacements =
        escaping == Escaping::JsString ? jsStringReplacements : labelTextReplacements;
    const char16_t *at = text.utf16();
    const char16_t *const end = at + text.size();
    while (at < end) {
        const char16_t unit = *at++;
        if (unit < 0x80) {
            const std::string_view replacement = replacements[unit];
            if (replacement.empty())
                *out++ = char(unit);
            else
                out = appendText(out, replacement);
        } else if (unit == 0x2028 || unit == 0x2029) {
            out = appendText(out, jsStringReplacement(unit));
        } else if (!QChar::isSurrogate(unit)) {
            out = appendCodePoint(out, unit);
        } else if (QChar::isHighSurrogate(unit) && at < end && QChar::isLowSurrogate(*at)) {
            out = appendCodePoint(out, QChar::surrogateToUcs4(unit, *at++));
        } else {
            // What QString::toUtf8 writes for a surrogate without its pair.
            *out++ = '?';
        }
    }
    return out;
}

void appendEscapedUtf8(QByteArray &bytes, QStringView text, Escaping escaping)
{
    const qsizetype start = bytes.size();
    // Qt 6 leaves the bytes that resize adds uninitialised and keeps the
    // capacity when shrinking, so the room for the worst case costs nothing.
    bytes.resize(start + text.size() * mostEscapedBytesAUnit);
    char *const end = writeEscapedUtf8(bytes.data() + start, text, escaping);
    bytes.resize(end - bytes.constData());
}

char *copyEscapedUtf8(char *out, QByteArrayView utf8, Escaping escaping)
{
    const bool js = escaping == Escaping::JsString;
    const AsciiReplacements &replacements = js ? jsStringReplacements : labelTextReplacements;
    const SpecialBytes &special = js ? jsStringSpecialBytes : labelTextSpecialBytes;
    const auto *at = reinterpret_cast<const unsigned char *>(utf8.data());
    const auto *const end = at + utf8.size();
    while (at < end) {
        const unsigned char *run = at;
        while (at < end && !special[*at])
            ++at;
        std::memcpy(out, run, std::size_t(at - run));
        out += at - run;
        if (at == end)
            break;
        const unsigned char byte = *at;
        if (byte < 0x80) {
            out = appendText(out, replacements[byte]);
            ++at;
        } else if (end - at >= 3 && at[1] == 0x80 && (at[2] == 0xa8 || at[2] == 0xa9)) {
            out = appendText(out, jsStringReplacement(at[2] == 0xa8 ? char16_t(0x2028) : char16_t(0x2029)));
            at += 3;
        } else {
            *out++ = char(byte);
            ++at;
        }
    }
    return out;
}
