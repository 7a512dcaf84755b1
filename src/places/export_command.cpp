// geofold-places export --format geojson|kml|gpx [-d=N] [-r] [--output FILE]
// DIRECTORY: the groups geofold would make of DIRECTORY with the same -d,
// in a format other maps read, on standard output or into FILE.

#include "files/replaced_file.h"
#include "grouping/date_order.h"
#include "grouping/meld.h"
#include "options/meld_distance.h"
#include "parallel/available_threads.h"
#include "places/command_arguments.h"
#include "places/exported_places.h"
#include "places/geojson_export.h"
#include "places/gpx_export.h"
#include "places/kml_export.h"
#include "places/places_command.h"
#include "text/console.h"
#include "walker/directory_walker.h"

#include <QFile>

#include <unistd.h>

namespace {

// The text repeats facts kept elsewhere: the default of defaultMeldDistanceKm, the names in
// formats and the exit statuses of runExport. A change to one of those needs the same change here.
const CommandHelp exportHelp{
    QStringLiteral("export"), QStringLiteral("--format geojson|kml|gpx [-d=N] [-r] [--output FILE] DIRECTORY"),
    QStringLiteral("Walks DIRECTORY as geofold does, melds and orders its places into the same groups and\n"
                   "writes every place in the chosen format, on standard output or into FILE.\n\n"
                   "  --format FORMAT       geojson (RFC 7946), kml (KML 2.2) or gpx (GPX 1.1)\n"
                   "  -d=N                  meld places closer than N kilometres (default 2), as geofold -d\n"
                   "  -r, --relative        folders relative to DIRECTORY instead of absolute\n"
                   "  -o, --output FILE     write FILE, replacing it only once complete; - is standard output\n\n"
                   "Places whose coordinates are no numbers on the globe are left out and counted on standard\n"
                   "error. Exit status: 0 written, 1 the output could not be written, 2 a bad command line.")};

using ExportWriter = bool (*)(QIODevice &, const std::vector<ExportedPlace> &);

struct ExportFormat {
    const char *name;
    ExportWriter write;
};

// A row added here is found by --format at once, but the names are also spelled out in exportHelp
// and in two usage errors of runExport.
const ExportFormat formats[] = {
    {"geojson", writeGeoJson},
    {"kml", writeKml},
    {"gpx", writeGpx},
};

// The match is exact and minds case: "KML" finds nothing, and the caller gets a null pointer.
const ExportFormat *findFormat(const QString &name)
{
    for (const ExportFormat &format : formats) {
        if (name == QLatin1String(format.name))
            return &format;
    }
    return nullptr;
}

// The sort by date comes last because it orders the members within the groups, and melding still
// changes which members a group has.
PlaceGroups readGroups(const QString &directory, bool absoluteLinks, double meldDistanceKm)
{
    WalkReporter silent;
    const WalkOptions walk{.absoluteLinks = absoluteLinks,
                           .linkRoot = directory,
                           .readers = LocationFileReaders::ReadingPool,
                           .readingThreads = availableThreads()};
    PlaceGroups groups = singlePlaceGroups(scanDirectory(directory, walk, silent));
    meldGroups(groups, meldDistanceKm);
    sortMembersByDate(groups);
    return groups;
}

bool writeToStandardOutput(const ExportFormat &format, const std::vector<ExportedPlace> &places, QString &problem)
{
    // DontCloseHandle leaves descriptor 1 open when this QFile goes out of scope, since the
    // process owns it and not this function.
    QFile output;
    // The chain stops at the first step that fails. flush() is one of the steps because QFile
    // buffers what it is given: a full disk may show only when the buffered bytes go out, after
    // write has returned true.
    if (!output.open(STDOUT_FILENO, QIODevice::WriteOnly, QFileDevice::DontCloseHandle)
        || !format.write(output, places) || !output.flush()) {
        problem = QStringLiteral("cannot write to standard output: ") + output.errorString();
        return false;
    }
    return true;
}

// Replaced whole, as geofold writes locs.js, so that a failed export
// leaves an earlier file as it was.
bool writeToFile(const QString &fileName, const ExportFormat &format, const std::vector<ExportedPlace> &places,
                 QString &problem)
{
    ReplacedFile output(fileName);
    // commit() is reached only when opening and writing both succeeded; a failure at any step goes
    // to the branch that cancels.
    if (!output.open() || !format.write(output.device(), places) || !output.commit()) {
        // The failure may be told by the replaced file or, for a write, by the device under it, so
        // the device's text is taken when the first is empty.
        const QString reason = output.errorString().isEmpty() ? output.device().errorString() : output.errorString();
        problem = QStringLiteral("cannot write %1: %2").arg(fileName, reason);
        output.cancel();
        return false;
    }
    return true;
}

// Settles the command line before readGroups walks the directory, so that a mistyped option costs
// no scan, and opens the output only once the places are chosen. Places left out do not change the
// status: an export that leaves out every place still returns 0 when it is written.
int runExport(const QStringList &arguments)
{
    QCommandLineParser parser;
    const QCommandLineOption formatOption(QStringLiteral("format"), QString(), QStringLiteral("FORMAT"));
    const QCommandLineOption distanceOption(QStringLiteral("d"), QString(), QStringLiteral("N"));
    const QCommandLineOption relativeOption({QStringLiteral("relative"), QStringLiteral("r")}, QString());
    const QCommandLineOption outputOption({QStringLiteral("output"), QStringLiteral("o")}, QString(),
                                          QStringLiteral("FILE"));
    parser.addOptions({formatOption, distanceOption, relativeOption, outputOption});
    // What counts is whether a status is present, not its value, so a status of 0 ends the command
    // here too.
    const CommandArguments command = readCommandArguments(parser, arguments, exportHelp);
    if (command.exitStatus)
        return *command.exitStatus;

    if (!parser.isSet(formatOption))
        return commandUsageError(exportHelp.name, QStringLiteral("no --format given (geojson, kml or gpx)"));
    // The last value counts when an option is repeated: "--format kml --format gpx" writes GPX. -d
    // and --output are read the same way, each after isSet, since constLast() needs a list that is
    // not empty.
    const QString formatName = parser.values(formatOption).constLast();
    const ExportFormat *format = findFormat(formatName);
    if (format == nullptr)
        return commandUsageError(exportHelp.name,
                                 QStringLiteral("unknown format '%1' (geojson, kml or gpx)").arg(formatName));
    // The default stands when -d is absent. A status returned for a given -d ends the command
    // before the walk.
    double meldDistanceKm = defaultMeldDistanceKm;
    if (parser.isSet(distanceOption))
        if (const std::optional<int> error =
                readDistanceOption(exportHelp.name, parser.values(distanceOption).constLast(), meldDistanceKm))
            return *error;

    const PlaceGroups groups = readGroups(command.directory, !parser.isSet(relativeOption), meldDistanceKm);
    // The exported places point into groups.places, so groups must stay alive and unchanged until
    // the writing below is done.
    const ExportedPlaces exported = selectExportedPlaces(groups);
    if (exported.leftOut > 0)
        printErrorLine(QStringLiteral("geofold-places export: left out %1 whose coordinates are no numbers on the "
                                      "globe (geofold-places check shows their lines)")
                           .arg(exported.leftOut == 1 ? QStringLiteral("1 place")
                                                      : QString::number(exported.leftOut) + QStringLiteral(" places")));

    // An empty name means standard output just as "-" does, whether --output is absent or was
    // given an empty value. A file really named "-" needs a path such as ./- to be written.
    const QString outputName = parser.isSet(outputOption) ? parser.values(outputOption).constLast() : QString();
    QString problem;
    const bool written = outputName.isEmpty() || outputName == QLatin1String("-")
                             ? writeToStandardOutput(*format, exported.places, problem)
                             : writeToFile(outputName, *format, exported.places, problem);
    if (!written) {
        printErrorLine(QStringLiteral("geofold-places export: ") + problem);
        return 1;
    }
    return 0;
}

}

// A const at namespace scope has internal linkage by default; extern lets other files refer to
// this one, while runExport stays in the unnamed namespace.
extern const PlacesCommand exportCommand{"export", "write the groups as GeoJSON, KML or GPX for other maps",
                                         runExport};
