#include "grouping/coordinate_value.h"

#include <charconv>

namespace {

constexpr qsizetype longestPlainDecimal = 40;

bool isDigit(char16_t character)
{
    return character >= u'0' && character <= u'9';
}

// Plain decimals such as "-47.5", "19" or "0.000123" are nearly every
// coordinate. QString::toDouble and std::from_chars both give their
// correctly rounded double, and from_chars is some twenty times faster;
// everything else (signs, exponents, blanks, names, garbage) goes to Qt.
bool readPlainDecimal(const QString &text, double &value)
{
    const qsizetype size = text.size();
    if (size == 0 || size > longestPlainDecimal)
        return false;
    char characters[longestPlainDecimal];
    qsizetype position = 0;
    const auto copyDigits = [&] {
        const qsizetype first = position;
        while (position < size && isDigit(text[position].unicode())) {
            characters[position] = char(text[position].unicode());
            ++position;
        }
        return position > first;
    };
    if (text[0] == u'-')
        characters[position++] = '-';
    if (!copyDigits())
        return false;
    if (position < size && text[position] == u'.') {
        characters[position++] = '.';
        if (!copyDigits())
            return false;
    }
    if (position != size)
        return false;
    const auto [end, error] = std::from_chars(characters, characters + size, value, std::chars_format::fixed);
    return error == std::errc() && end == characters + size;
}

}

double coordinateValue(const QString &text)
{
    double value = 0;
    if (readPlainDecimal(text, value))
        return value;
    bool converted = false;
    value = text.toDouble(&converted);
    // Qt 6 gives infinity for a number too large for a double, flagged as
    // not converted; like any other failed conversion it counts as 0.
    return converted ? value : 0.0;
}
