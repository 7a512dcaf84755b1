/*
 * Turns the text of a distance option into kilometres in two ways. The lenient reader scans a
 * number under a temporary C locale; the strict one first walks the characters by hand to classify
 * mistakes, then hands accepted text to the lenient one for its value.
 */
#include "options/meld_distance.h"

#include <clocale>
#include <cstdio>
#include <locale.h>
#include <string>
#include <string_view>

bool readMeldDistance(const char *argument, double &distanceKm)
{
    // The user's LC_NUMERIC must not turn "-d=1.5" into 1 or accept "2,5":
    // the point is the decimal separator on every system.
    locale_t cLocale = newlocale(LC_NUMERIC_MASK, "C", locale_t(nullptr));
    locale_t previous = cLocale ? uselocale(cLocale) : locale_t(nullptr);
    float value = 0;
    const int converted = std::sscanf(argument, "-d=%f", &value);
    // The previous locale goes back before the free, since a locale still in use must not be
    // freed.
    if (cLocale) {
        uselocale(previous);
        freelocale(cLocale);
    }
    // Input ending before a number, as in "-d=", gives EOF rather than 0, so both count as
    // failure.
    if (converted != 1)
        return false;
    // The value keeps float precision: 0.1 becomes about 0.100000001.
    distanceKm = double(value);
    return true;
}

namespace {

bool isDigit(char character)
{
    return character >= '0' && character <= '9';
}

}

StrictDistance readStrictMeldDistance(const char *number, double &distanceKm)
{
    const std::string_view text(number);
    size_t at = 0;
    const bool negative = !text.empty() && text.front() == '-';
    if (!text.empty() && (text.front() == '-' || text.front() == '+'))
        ++at;
    size_t digits = 0;
    for (; at < text.size() && isDigit(text[at]); ++at)
        ++digits;
    char separator = 0;
    if (at < text.size() && (text[at] == '.' || text[at] == ',')) {
        separator = text[at++];
        for (; at < text.size() && isDigit(text[at]); ++at)
            ++digits;
    }
    if (digits == 0)
        return StrictDistance::NoNumber;
    // "1e3" stops at the "e" and ends here, though the lenient reader takes it as 1000. Coming
    // before the comma check, this also claims "2,5km".
    if (at != text.size())
        return StrictDistance::TrailingText;
    if (separator == ',')
        return StrictDistance::DecimalComma;
    if (negative)
        return StrictDistance::Negative;
    return readMeldDistance(("-d=" + std::string(text)).c_str(), distanceKm) ? StrictDistance::Read
                                                                              : StrictDistance::NoNumber;
}
