/*
 * Reads the arguments in one pass from left to right. The first -v or -h ends it, keeping the
 * settings read so far, and the first argument of two or more characters without a leading dash
 * becomes the path.
 */
#include "driver/command_line.h"

#include "options/meld_distance.h"

#include <cstring>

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
        // Compares the prefix alone, so -d5 lands here and goes on whole to readMeldDistance.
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
            // Passes over unknown options, which would otherwise be taken as the path below.
            continue;
        } else if (!havePath && std::strlen(argument) >= 2) {
            // A lone character such as "." is never taken as the path.
            result.scanPath = argument;
            havePath = true;
        }
    }
    return result;
}
