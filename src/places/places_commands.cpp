/*
 * Keeps the command table in a static array, so the returned span stays valid.
 */
#include "places/places_command.h"

std::span<const PlacesCommand *const> placesCommands()
{
    static const PlacesCommand *const commands[] = {
        &checkCommand,
        &exportCommand,
        &importCommand,
        &publishCommand,
    };
    return commands;
}
