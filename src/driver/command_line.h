#pragma once
// Reads the user's arguments into the run settings and picks the scan path.

#include "driver/run_settings.h"

#include <QByteArray>

enum class CommandAction {
    TooFewParameters, // no user argument at all
    PrintHelp,        // -h, wherever it stands
    PrintVersion,     // -v, wherever it stands
    Run,              // scan `scanPath`; an empty one is reported by the driver
};

struct CommandLine {
    CommandAction action = CommandAction::Run;
    // The path exactly as typed; empty when no argument qualified.
    QByteArray scanPath;
    RunSettings settings;
};

CommandLine readCommandLine(int argc, const char *const *argv);
