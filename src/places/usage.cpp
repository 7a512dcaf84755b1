/*
 * Builds the program's help from the list of commands and reports usage errors with their exit
 * code.
 */
#include "places/usage.h"

#include "places/places_command.h"
#include "text/console.h"

int usageError(const QString &reason)
{
    printErrorLine(QStringLiteral("geofold-places: ") + reason);
    return exitUsageError;
}

QString programHelp()
{
    QString help = QStringLiteral("usage: geofold-places COMMAND [OPTIONS] DIRECTORY\n"
                                  "       geofold-places --help | --version\n\n"
                                  "Commands:\n");
    // Names are padded to ten columns, the only space before the summary, so a name needs fewer
    // than ten characters to keep a gap.
    for (const PlacesCommand *command : placesCommands())
        help += QStringLiteral("  %1%2\n").arg(QLatin1String(command->name), -10).arg(QLatin1String(command->summary));
    help += QStringLiteral("\nRun 'geofold-places COMMAND --help' for the options of a command.");
    return help;
}
