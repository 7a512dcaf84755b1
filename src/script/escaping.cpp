#include "script/escaping.h"

#include "records/code_units.h"
#include "records/utf8_text.h"
#include "script/character_runs.h"
#include "script/replacements.h"

#include <algorithm>
#include <charconv>

namespace {

bool isAsciiDigit(char16_t character)
{
    return character >= u'0' && character <= u'9';
}

bool isSign(char16_t character)
{
    return character == u'+' || character == u'-';
}

// Where the number grammar matches all of `text`; -1 when it does not.
// Otherwise the index just past the sign, where the digits begin.
template <typename Text>
qsizetype mantissaStart(const Text &text)
{
    qsizetype at = 0;
    if (at < text.size() && isSign(unitAt(text, at)))
        ++at;
    const qsizetype start = at;
    int digits = 0;
    int points = 0;
    for (; at < text.size(); ++at) {
        const char16_t character = unitAt(text, at);
        if (isAsciiDigit(character))
            ++digits;
        else if (character == u'.')
            ++points;
        else
            break;
    }
    if (digits == 0 || points > 1)
        return -1;
    if (at < text.size() && (unitAt(text, at) == u'e' || unitAt(text, at) == u'E')) {
        ++at;
        if (at < text.size() && isSign(unitAt(text, at)))
            ++at;
        const qsizetype exponentStart = at;
        while (at < text.size() && isAsciiDigit(unitAt(text, at)))
            ++at;
        if (at == exponentStart)
            return -1;
    }
    return at == text.size() ? start : -1;
}

// A JavaScript number may not begin with a redundant zero: "010" reads as
// octal 8 and "047.5" is a syntax error that loses the whole map. The zeros
// that go, from the mantissa's start on.
template <typename Text>
qsizetype redundantZeros(const Text &number, qsizetype start)
{
    qsizetype zeros = 0;
    while (start + zeros + 1 < number.size() && unitAt(number, start + zeros) == u'0'
           && isAsciiDigit(unitAt(number, start + zeros + 1)))
        ++zeros;
    return zeros;
}

constexpr ReplacedCharacters htmlSpecial = replacedBy(htmlReplacement);
constexpr ReplacedCharacters jsStringSpecial = replacedBy(jsStringReplacement);

QLatin1String latin1(std::string_view text)
{
    return QLatin1String(text.data(), qsizetype(text.size()));
}

}

QString escapeHtml(const QString &text)
{
    return replaceCharacters(text, htmlSpecial, [](char16_t character) { return latin1(htmlReplacement(character)); });
}

QString escapeJsString(const QString &text)
{
    return replaceCharacters(text, jsStringSpecial,
                             [](char16_t character) { return latin1(jsStringReplacement(character)); });
}

QString coordinateText(const QString &text)
{
    QString number = text.trimmed();
    const qsizetype start = mantissaStart(QStringView(number));
    if (start < 0)
        return QStringLiteral("0");
    // Only such zeros go; the number is otherwise written exactly as it reads.
    const qsizetype zeros = redundantZeros(QStringView(number), start);
    if (zeros > 0)
        number.remove(start, zeros);
    return number;
}

char *writeCoordinateText(char *out, QByteArrayView utf8)
{
    const QByteArrayView number = asciiTrimmed(utf8);
    // Blanks beyond ASCII at either end are trimmed as text.
    if (endsBeyondAscii(number)) {
        const QString text = coordinateText(textFromUtf8(number));
        for (const QChar character : text)
            *out++ = char(character.unicode());
        return out;
    }
    const qsizetype start = mantissaStart(number);
    if (start < 0) {
        *out++ = '0';
        return out;
    }
    const qsizetype zeros = redundantZeros(number, start);
    out = std::copy(number.begin(), number.begin() + start, out);
    return std::copy(number.begin() + start + zeros, number.end(), out);
}

double coordinateTextNumber(QByteArrayView utf8)
{
    QByteArray text(utf8.size() + 2, '\0');
    const char *end = writeCoordinateText(text.data(), utf8);
    const char *begin = text.constData();
    // from_chars reads no "+".
    if (begin != end && *begin == '+')
        ++begin;
    double value = 0;
    std::from_chars(begin, end, value);
    return value;
}
