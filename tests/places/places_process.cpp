/*
 * Passes runs on to runProgram, with the program's path taken from the macro
 * GEOFOLD_PLACES_BINARY.
 */
#include "places_process.h"

QString placesBinary()
{
    return QStringLiteral(GEOFOLD_PLACES_BINARY);
}

PlacesRun runPlaces(const QStringList &arguments, const QString &workingFolder,
                    const QProcessEnvironment &environment, const QStringList &prefix)
{
    return runProgram(placesBinary(), arguments, workingFolder, environment, prefix);
}
