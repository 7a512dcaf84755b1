#pragma once
// The command line of geofold-places: COMMAND [OPTIONS] DIRECTORY, or
// --help or --version alone. Picks the command (see places_command.h for
// adding one) and returns the exit status: 2 for a command line it cannot
// run, with a one-line reason on standard error.

int dispatchPlacesCommand(int argc, const char *const *argv);
