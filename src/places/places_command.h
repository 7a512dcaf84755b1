#pragma once
// The commands of geofold-places, each in a file of its own. To add one,
// say "frob": write frob_command.cpp defining
//     extern const PlacesCommand frobCommand{"frob", "one line for --help", runFrob};
// declare it below beside the others, and add &frobCommand to the list in
// places_commands.cpp. The dispatcher then runs it, lists it in --help and
// hands it every argument after its name.

#include <QStringList>

#include <span>

struct PlacesCommand {
    const char *name;    // as typed after geofold-places
    const char *summary; // its line in geofold-places --help
    // Runs the command on the arguments after its name; returns the exit
    // status (0 done, 1 failed or found errors, 2 a usage error).
    int (*run)(const QStringList &arguments);
};

extern const PlacesCommand checkCommand;
extern const PlacesCommand exportCommand;
extern const PlacesCommand importCommand;
extern const PlacesCommand publishCommand;

// Every command, in the order --help lists them.
std::span<const PlacesCommand *const> placesCommands();
