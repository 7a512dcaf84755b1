#include "driver/command_line.h"

#include <clocale>
#include <cstdio>
#include <cstring>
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

CommandLine readCommandLine(int argc, const char *const *argv)
{
    CommandLine result;
    if (argc < 2) {
        result.action = CommandAction::TooFewParameters;
        return result;
    }
    bool havePath = false;
    for (int index = 1; index < argc; ++index) {
        const char *argument = argv[index];
        if (std::strncmp(argument, "-d", 2) == 0) {
            readMeldDistance(argument, result.settings.meldDistanceKm);
        } else if (std::strcmp(argument, "-q") == 0) {
            result.settings.quiet = true;
        } else if (std::strcmp(argument, "-r") == 0) {
            result.settings.absoluteLinks = false;
        } else if (std::strcmp(argument, "-w") == 0) {
            result.settings.fileUrlPrefix = false;
        } else if (std::strcmp(argument, "-v") == 0) {
            result.action = CommandAction::PrintVersion;
            return result;
        } else if (std::strcmp(argument, "-h") == 0) {
            result.action = CommandAction::PrintHelp;
            return result;
        } else if (argument[0] == '-') {
            continue;
        } else if (!havePath && std::strlen(argument) >= 2) {
            // A lone character such as "." is never taken as the path.
            result.scanPath = argument;
            havePath = true;
        }
    }
    return result;
}
