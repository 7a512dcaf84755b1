/*
 * Turns the process's arguments into one subcommand call: it decodes them, takes off the first
 * word, answers help and version itself, and otherwise looks the word up by exact name in what
 * placesCommands() gives. The command found gets the words after its own name, and what it returns
 * is returned as the exit status.
 */
#include "places/dispatcher.h"

#include "geofold_version.h"
#include "places/places_command.h"
#include "places/usage.h"
#include "records/utf8_text.h"
#include "text/console.h"


namespace {

const PlacesCommand *findCommand(const QString &name)
{
    for (const PlacesCommand *command : placesCommands()) {
        if (name == QLatin1String(command->name))
            return command;
    }
    return nullptr;
}

}

int dispatchPlacesCommand(int argc, const char *const *argv)
{
    QStringList arguments;
    // Decoded as the file system's names are, so that any folder opens,
    // one whose name begins with a byte order mark too.
    for (int index = 1; index < argc; ++index)
        arguments.append(textFromUtf8(argv[index]));
    if (arguments.isEmpty())
        return usageError(QStringLiteral("no command given (see geofold-places --help)"));

    const QString first = arguments.takeFirst();
    if (first == QLatin1String("--help") || first == QLatin1String("-h")) {
        printLine(programHelp());
        return 0;
    }
    if (first == QLatin1String("--version")) {
        printLine(QStringLiteral("geofold-places ") + QLatin1String(geofoldVersion));
        return 0;
    }
    // Tested after the known options, so that "-x" is reported as an unknown option and not looked
    // up as a command.
    if (first.startsWith(QLatin1Char('-')))
        return usageError(QStringLiteral("unknown option '%1' (see geofold-places --help)").arg(first));
    const PlacesCommand *command = findCommand(first);
    if (command == nullptr)
        return usageError(QStringLiteral("unknown command '%1' (see geofold-places --help)").arg(first));
    return command->run(arguments);
}
