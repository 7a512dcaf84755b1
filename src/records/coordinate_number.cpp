#include "records/coordinate_number.h"

#include <charconv>

namespace {

constexpr qsizetype longestPlainDecimal = 40;

bool isDigit(char16_t character)
{
    return character >= u'0' && character <= u'9';
}

// Blanks and line ends that QString::toDouble passes over around a number;
// the last field of a line still carries its line feed.
bool isBlank(char16_t character)
{
    return character == u' ' || character == u'\t' || character == u'\n' || character == u'\r';
}

// Plain decimals such as "-47.5", "19" or "0.000123", possibly with blanks
// around them, are nearly every coordinate. QString::toDouble and
// std::from_chars both give their correctly rounded double, and from_chars
// is some twenty times faster; everything else (signs, exponents, names,
// garbage) goes to Qt.
bool readPlainDecimal(const QString &text, double &value)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isBlank(text[begin].unicode()))
        ++begin;
    while (end > begin && isBlank(text[end - 1].unicode()))
        --end;
    const qsizetype size = end - begin;
    if (size == 0 || size > longestPlainDecimal)
        return false;
    char characters[longestPlainDecimal];
    qsizetype position = 0;
    const auto copyDigits = [&] {
        const qsizetype first = position;
        while (position < size && isDigit(text[begin + position].unicode())) {
            characters[position] = char(text[begin + position].unicode());
            ++position;
        }
        return position > first;
    };
    if (text[begin] == u'-')
        characters[position++] = '-';
    if (!copyDigits())
        return false;
    if (position < size && text[begin + position] == u'.') {
        characters[position++] = '.';
        if (!copyDigits())
            return false;
    }
    if (position != size)
        return false;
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
