#include "driver/run_main.h"

#include "driver/command_line.h"
#include "driver/console_walk_reporter.h"
#include "driver/early_writeback.h"
#include "files/replaced_file.h"
#include "geofold_version.h"
#include "grouping/date_order.h"
#include "grouping/meld.h"
#include "parallel/available_threads.h"
#include "records/utf8_text.h"
#include "script/marker_script.h"
#include "text/console.h"
#include "walker/directory_walker.h"

#include <QDir>

#include <exception>
#include <optional>
#include <thread>

namespace {

constexpr int exitSuccess = 0;
constexpr int exitFailure = 1;

void printVersion()
{
    printLine(QStringLiteral("Geofold Version: ") + QLatin1String(geofoldVersion) + QLatin1Char('\n')
              + QStringLiteral("Written by the Geofold developers"));
}

// Replaced whole, so that a failed or killed run leaves the earlier map as
// it was instead of a truncated one. The disk writes start as the bytes
// come, so that the flush of commit() waits for the last part only.
template <typename WriteBytes>
bool writeMapFile(const QString &fileName, const WriteBytes &writeBytes)
{
    ReplacedFile file(fileName);
    bool written = file.open();
    if (written) {
        EarlyWritebackDevice device(file.device(), file.handle());
        // Flushed while the hints last: the room past the end goes back
        // once all bytes are in the file.
        written = writeBytes(device) && device.finish();
    }
    if (!written || !file.commit()) {
        const QString reason = file.errorString().isEmpty() ? file.device().errorString() : file.errorString();
        printErrorLine(QStringLiteral("Error: Could not write ") + fileName + QStringLiteral(": ") + reason);
        file.cancel();
        return false;
    }
    return true;
}

// The places as walked and as melded. The process ends with them: its heap
// goes back to the system at once, while releasing a million places one by
// one would cost a good part of the run. They stay reachable, so leak
// checkers do not count them.
struct RunGroups {
    PlaceGroups walked;
    std::optional<GrowingGroups> melded;
};
// Volatile, or the compiler drops the pointer that keeps them reachable.
RunGroups *volatile keptUntilExit = nullptr;

// Melds the groups and writes their map. On more than one thread the
// melding runs on a thread of its own, and the map's first groups are
// written while the later ones are still being formed.
bool meldAndWriteMap(RunGroups &groups, double meldDistanceKm, const MarkerScriptOptions &options)
{
    const QString fileName = QStringLiteral("locs.js");
    if (options.threads <= 1) {
        // Nothing to overlap on one thread, and melding the groups whole costs less.
        meldGroups(groups.walked, meldDistanceKm, 1);
        sortMembersByDate(groups.walked, 1);
        return writeMapFile(fileName, [&](QIODevice &file) { return writeMarkerScript(file, groups.walked, options); });
    }
    const PlaceGroups &walked = groups.walked;
    GrowingGroups &melded =
        groups.melded.emplace(walked.places, walked.members.size(), walked.groupCount(), options.threads);
    return writeMapFile(fileName, [&](QIODevice &file) {
        std::exception_ptr meldFailure;
        std::thread melder([&] {
            try {
                meldAndOrderInto(walked, meldDistanceKm, options.threads, melded);
            } catch (...) {
                meldFailure = std::current_exception();
            }
        });
        const bool written = writeMarkerScript(file, melded, options);
        melder.join();
        // Before the map is committed: a melding that failed wrote no whole map.
        if (meldFailure)
            std::rethrow_exception(meldFailure);
        return written;
    });
}
}

void releaseLastRun()
{
    delete keptUntilExit;
    keptUntilExit = nullptr;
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
    // Decoded as the file system's names are, so that non-ASCII folders
    // open; a byte order mark at the start stays, as the folder's name has it.
    const QString scanPath = textFromUtf8(commandLine.scanPath);
    if (!QDir(scanPath).exists()) {
        printLine(QStringLiteral("Error: Not valid path passed!\n"));
        return exitFailure;
    }

    const RunSettings &settings = commandLine.settings;
    if (!settings.quiet)
        printLineBytes(QByteArray("START SCANNING:") + commandLine.scanPath);
    ConsoleWalkReporter reporter(settings.quiet);
    const unsigned threads = availableThreads();
    const WalkOptions walkOptions{.absoluteLinks = settings.absoluteLinks,
                                  .linkRoot = scanPath,
                                  .readers = LocationFileReaders::ReadingPool,
                                  .readingThreads = threads};
    releaseLastRun();
    RunGroups *const groups =
        new RunGroups{singlePlaceGroups(scanDirectory(scanPath, walkOptions, reporter), threads), {}};
    keptUntilExit = groups;
    if (!settings.quiet)
        printLine(QStringLiteral("DONE."));
    const MarkerScriptOptions scriptOptions{
        .absoluteLinks = settings.absoluteLinks, .fileUrlPrefix = settings.fileUrlPrefix, .threads = threads};
    const bool written = meldAndWriteMap(*groups, settings.meldDistanceKm, scriptOptions);
    return written ? exitSuccess : exitFailure;
}
