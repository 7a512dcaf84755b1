#include "options/meld_distance.h"

#include <clocale>
#include <cstdio>
#include <locale.h>

bool readMeldDistance(const char *argument, double &distanceKm)
{
    // The user's LC_NUMERIC must not turn "-d=1.5" into 1 or accept "2,5":
    // the point is the decimal separator on every system.
    locale_t cLocale = newlocale(LC_NUMERIC_MASK, "C", locale_t(nullptr));
    locale_t previous = cLocale ? uselocale(cLocale) : locale_t(nullptr);
    float value = 0;
    const int converted = std::sscanf(argument, "-d=%f", &value);
    if (cLocale) {
        uselocale(previous);
        freelocale(cLocale);
    }
    if (converted != 1)
        return false;
    distanceKm = double(value);
    return true;
}
