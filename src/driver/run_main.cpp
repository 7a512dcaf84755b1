#include "driver/run_main.h"

#include "driver/command_line.h"
#include "driver/console_walk_reporter.h"
#include "driver/early_writeback.h"
#include "geofold_version.h"
#include "parallel/ordered_work.h"
#include "grouping/date_order.h"
#include "grouping/meld.h"
#include "script/marker_script.h"
#include "text/console.h"
#include "walker/directory_walker.h"

#include <QDir>

#include <QFile>
#include <QSaveFile>

namespace {

constexpr int exitSuccess = 0;
constexpr int exitFailure = 1;

void printVersion()
{
    printLine(QStringLiteral("Geofold Version: ") + QLatin1String(geofoldVersion) + QLatin1Char('\n')
              + QStringLiteral("Written by the Geofold developers"));
}

// The script's bytes, with their disk writes started as they come, so that
// the flush of commit() waits for the last part only.
bool writeScriptBytes(QSaveFile &file, const PlaceGroups &groups, const MarkerScriptOptions &options)
{
    const EarlyWriteback writeback(file.handle());
    return writeMarkerScript(file, groups, options);
}

// Written through a temporary file and renamed into place, so that a failed
// run leaves the earlier map as it was instead of a truncated one.
bool writeMapFile(const QString &fileName, const PlaceGroups &groups, const MarkerScriptOptions &options)
{
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly) || !writeScriptBytes(file, groups, options) || !file.commit()) {
        printErrorLine(QStringLiteral("Error: Could not write ") + fileName + QStringLiteral(": ") + file.errorString());
        file.cancelWriting();
        return false;
    }
    return true;
}

}

void printUsage()
{
    printLine(QStringLiteral(
        "Geofold - Directory structure GPS location scanner\n\n"
        "Usage: geofold <DIRECTORY_TO_SCAN> [-d=N] [-r] [-w] [-q] [-v] [-h]\n"
        "Parameters:\n"
        "\t-d=N\tSet the minimum distance between two point in kilometer\n"
        "\t\t(Below this distance they are melded to one)\n"
        "\t-r\tPut relative path to the links instead of absolute\n"
        "\t-w\tDo not put file:// prefix to the links. (Web style)\n"
        "\t-q\tDo not print the scanned directories\n"
        "\t-v\tPrint the program version and exit\n"
        "\t-h\tPrint this help and exit\n\n"
        "The program will generate a \"locs.js\" file."));
}

int runMain(int argc, const char *const *argv)
{
    const CommandLine commandLine = readCommandLine(argc, argv);
    switch (commandLine.action) {
    case CommandAction::TooFewParameters:
        printLine(QStringLiteral("Error: Too few parameters!"));
        printUsage();
        return exitFailure;
    case CommandAction::PrintHelp:
        printUsage();
        return exitSuccess;
    case CommandAction::PrintVersion:
        printVersion();
        return exitSuccess;
    case CommandAction::Run:
        break;
    }

    if (commandLine.scanPath.isEmpty()) {
        printLine(QStringLiteral("Error: Empty path passed! See help!\n"));
        return exitFailure;
    }
    // Decoded as the file system's names are, so that non-ASCII folders open.
    const QString scanPath = QFile::decodeName(commandLine.scanPath);
    if (!QDir(scanPath).exists()) {
        printLine(QStringLiteral("Error: Not valid path passed!\n"));
        return exitFailure;
    }

    const RunSettings &settings = commandLine.settings;
    if (!settings.quiet)
        printLineBytes(QByteArray("START SCANNING:") + commandLine.scanPath);
    ConsoleWalkReporter reporter(settings.quiet);
    const unsigned threads = availableThreads();
    WalkOptions walkOptions{settings.absoluteLinks, scanPath, LineChecks::Off, threads};
    PlaceGroups groups = singlePlaceGroups(scanDirectory(scanPath, walkOptions, reporter));
    if (!settings.quiet)
        printLine(QStringLiteral("DONE."));
    meldGroups(groups, settings.meldDistanceKm, threads);
    sortMembersByDate(groups, threads);
    const MarkerScriptOptions scriptOptions{
        .absoluteLinks = settings.absoluteLinks, .fileUrlPrefix = settings.fileUrlPrefix, .threads = threads};
    const bool written = writeMapFile(QStringLiteral("locs.js"), groups, scriptOptions);
    // The process ends here. Its heap goes back to the system at once;
    // releasing a million places one by one would cost a good part of the
    // run. They stay reachable, so leak checkers do not count them.
    // (Volatile, or the compiler drops the pointer that keeps them reachable.)
    [[maybe_unused]] static PlaceGroups *volatile keptUntilExit = nullptr;
    keptUntilExit = new PlaceGroups(std::move(groups));
    return written ? exitSuccess : exitFailure;
}
