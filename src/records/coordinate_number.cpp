#include "records/coordinate_number.h"

#include "records/code_units.h"
#include "records/utf8_text.h"

#include <charconv>
#include <cstdint>
#include <iterator>

namespace {

constexpr qsizetype longestPlainDecimal = 40;

bool isDigit(char16_t character)
{
    return character >= u'0' && character <= u'9';
}

// Blanks and line ends that QString::toDouble passes over around a number;
// the last field of a line still carries its line feed.
bool isToDoubleBlank(char16_t character)
{
    return character == u' ' || character == u'\t' || character == u'\n' || character == u'\r';
}

// The digits of a plain decimal, point left out, as a whole number while
// they fit; and how many of them follow the point.
struct DecimalDigits {
    std::uint64_t whole = 0;
    qsizetype count = 0;
    qsizetype afterPoint = 0;

    void add(char digit)
    {
        // Nineteen digits cannot overflow; past them only from_chars reads.
        if (++count <= 19)
            whole = whole * 10 + std::uint64_t(digit - '0');
    }
};

// At most 2^53 with at most 22 digits after the point: the whole number
// and the power of ten are both exact doubles, so their quotient is the
// correctly rounded value, the one from_chars gives, at a fraction of its
// cost.
bool readShortDecimal(const DecimalDigits &digits, bool negative, double &value)
{
    static constexpr double powersOfTen[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                             1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
    constexpr std::uint64_t exactLimit = std::uint64_t(1) << 53;
    if (digits.count > 19 || digits.whole > exactLimit || digits.afterPoint >= qsizetype(std::size(powersOfTen)))
        return false;
    const double magnitude = double(digits.whole) / powersOfTen[digits.afterPoint];
    value = negative ? -magnitude : magnitude;
    return true;
}

// Plain decimals such as "-47.5", "19" or "0.000123", possibly with blanks
// around them, are nearly every coordinate. QString::toDouble and
// std::from_chars both give their correctly rounded double, and from_chars
// is some twenty times faster; everything else (signs, exponents, names,
// garbage) goes to Qt.
template <typename Text>
bool readPlainDecimal(const Text &text, double &value)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isToDoubleBlank(unitAt(text, begin)))
        ++begin;
    while (end > begin && isToDoubleBlank(unitAt(text, end - 1)))
        --end;
    const qsizetype size = end - begin;
    if (size == 0 || size > longestPlainDecimal)
        return false;
    char characters[longestPlainDecimal];
    qsizetype position = 0;
    DecimalDigits digits;
    const auto copyDigits = [&] {
        const qsizetype first = position;
        while (position < size && isDigit(unitAt(text, begin + position))) {
            characters[position] = char(unitAt(text, begin + position));
            digits.add(characters[position]);
            ++position;
        }
        return position > first;
    };
    const bool negative = unitAt(text, begin) == u'-';
    if (negative)
        characters[position++] = '-';
    if (!copyDigits())
        return false;
    if (position < size && unitAt(text, begin + position) == u'.') {
        characters[position++] = '.';
        const qsizetype beforePoint = digits.count;
        if (!copyDigits())
            return false;
        digits.afterPoint = digits.count - beforePoint;
    }
    if (position != size)
        return false;
    if (readShortDecimal(digits, negative, value))
        return true;
    const auto [last, error] = std::from_chars(characters, characters + size, value, std::chars_format::fixed);
    return error == std::errc() && last == characters + size;
}

}

std::optional<double> coordinateNumber(const QString &text)
{
    double value = 0;
    if (readPlainDecimal(text, value))
        return value;
    bool converted = false;
    value = text.toDouble(&converted);
    // Qt 6 gives infinity for a number too large for a double, flagged as
    // not converted.
    if (!converted)
        return std::nullopt;
    return value;
}

std::optional<double> utf8CoordinateNumber(QByteArrayView text)
{
    // A plain decimal is ASCII, the same bytes as characters.
    double value = 0;
    if (readPlainDecimal(text, value))
        return value;
    return coordinateNumber(textFromUtf8(text));
}

double coordinateValue(const QString &text)
{
    return coordinateNumber(text).value_or(0.0);
}

double utf8CoordinateValue(QByteArrayView text)
{
    return utf8CoordinateNumber(text).value_or(0.0);
}
