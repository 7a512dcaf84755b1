// geofold-places import [-d=N] [--dry-run] [--each-picture] [--verbose]
// [--track FILE...] DIRECTORY: location files from the pictures' own GPS
// positions and dates, or from GPS tracks at the times they were taken,
// walking the tree as geofold does and adding to what is there, never
// changing it.

#include "options/meld_distance.h"
#include "parallel/available_threads.h"
#include "places/command_arguments.h"
#include "places/counted.h"
#include "places/folder_pictures.h"
#include "places/import_progress.h"
#include "places/import_reporter.h"
#include "places/places_command.h"
#include "places/track_files.h"
#include "text/console.h"
#include "walker/directory_walker.h"

#include <QFile>

#include <cmath>
#include <memory>

namespace {

// The name is also passed to the usage errors below. The five minutes told for --max-gap are set
// in readTrackOptions, so the two have to be changed together.
const CommandHelp importHelp{
    QStringLiteral("import"),
    QStringLiteral("[-d=N] [--dry-run] [--each-picture] [--verbose] [--track FILE]...\n"
                   "       [--time-offset [-]HH:MM:SS] [--time-zone +HH:MM] [--max-gap MINUTES] DIRECTORY"),
    QStringLiteral("Reads the GPS position, date and title of every picture below DIRECTORY (JPEG, PNG,\n"
                   "TIFF, WebP, HEIC/HEIF and the common raw formats) and adds a place line for each\n"
                   "cluster of a folder's geotagged pictures to the folder's location file, creating\n"
                   "\"location.info\" where there is none. Pictures that a line names already, and\n"
                   "clusters closer than N km to a place that a line holds, are left out; existing\n"
                   "lines are kept byte for byte, and new ones written in the file's line ending.\n"
                   "A summary ends on standard error.\n\n"
                   "  -d=N             cluster pictures closer than N kilometres, as geofold melds\n"
                   "                   places (default 2; 0 clusters nothing)\n"
                   "  --each-picture   one line for each geotagged picture instead of each cluster\n"
                   "  --dry-run        print what would be added, file by file, and write nothing\n"
                   "  --verbose        name every skipped picture with its reason on standard error\n"
                   "  --track FILE     place the pictures without a GPS position of their own on this\n"
                   "                   GPX track at the time each was taken; give it again for more\n"
                   "  --time-offset [-]HH:MM:SS  added to the camera's clock, when it was wrong\n"
                   "  --time-zone +HH:MM  the zone of the camera's clock when a picture names none\n"
                   "                   (default: the zone the folder's geotagged pictures imply on\n"
                   "                   the tracks, else this machine's)\n"
                   "  --max-gap MINUTES  no position between track points further apart (default 5)\n\n"
                   "Exit status: 0 when done, 1 when a location file could not be read or written\n"
                   "or is not in the locale's encoding, or a track could not be read (then nothing\n"
                   "is written), 2 for a bad command line.")};

// "3 skipped (2 no GPS position, 1 damaged or truncated metadata)"
QString skippedText(const ImportCounts &counts)
{
    // Unwritable names are in the total from the start, though their reason is appended last.
    std::int64_t total = counts.unwritableNames;
    QStringList reasons;
    // Slot 0 of the skips is neither summed nor named, while the track misses below are taken from
    // 0 on.
    for (int skip = 1; skip < pictureSkipCount; ++skip) {
        if (counts.skipped[size_t(skip)] == 0)
            continue;
        total += counts.skipped[size_t(skip)];
        reasons.append(QString::number(counts.skipped[size_t(skip)]) + QLatin1Char(' ')
                       + pictureSkipText(PictureSkip(skip)));
    }
    for (int miss = 0; miss < trackMissCount; ++miss) {
        if (counts.trackMissed[size_t(miss)] == 0)
            continue;
        total += counts.trackMissed[size_t(miss)];
        reasons.append(QString::number(counts.trackMissed[size_t(miss)]) + QLatin1Char(' ')
                       + trackMissText(TrackMiss(miss)));
    }
    if (counts.unwritableNames > 0)
        reasons.append(QString::number(counts.unwritableNames) + QLatin1Char(' ') + unwritableNameText());
    // Each count that adds to the total adds a reason too, so an empty list means a total of 0.
    // The reasons are put in by the last arg(), since text put in earlier would be searched for
    // place markers again.
    return reasons.isEmpty() ? QStringLiteral("0 skipped")
                             : QStringLiteral("%1 skipped (%2)").arg(total).arg(reasons.join(QStringLiteral(", ")));
}

QString summary(const ImportCounts &counts, bool dryRun, bool withTracks)
{
    // This part and the next bring their own leading comma, so the sentence closes up when they
    // are empty: "(4 listed already)" against "(4 listed already, 1 near a listed place)".
    const QString near = counts.nearListed > 0 ? QStringLiteral(", %1 near a listed place").arg(counts.nearListed)
                                               : QString();
    const QString placed = withTracks ? QStringLiteral(", %1 placed by the tracks").arg(counts.placedByTracks)
                                      : QString();
    // The counts are for pictures up to the semicolon and for files after it. The last arg() fills
    // %5 and %6 in one pass, so neither text is searched for markers of the other.
    QString text = QStringLiteral("%1 read, %2 geotagged%3 (%4 listed already%5), %6; ")
                       .arg(counted(counts.picturesRead, "picture", "pictures"))
                       .arg(counts.geotagged)
                       .arg(placed)
                       .arg(counts.alreadyListed)
                       .arg(near, skippedText(counts));
    // A dry run counts its files in the same two counters as a real one, so only the wording
    // differs. The conditional takes in both whole chains of arg().
    text += dryRun ? QStringLiteral("%1 to create, %2 to extend; nothing written")
                         .arg(counted(counts.filesCreated, "file", "files"))
                         .arg(counts.filesExtended)
                   : QStringLiteral("%1 created, %2 extended")
                         .arg(counted(counts.filesCreated, "file", "files"))
                         .arg(counts.filesExtended);
    // Trouble is told only where there was some. The file counts go on with a comma, as they
    // belong to the files just told; folders start a new part with a semicolon.
    if (counts.filesFailed > 0)
        text += QStringLiteral(", %1 could not be read or written").arg(counts.filesFailed);
    if (counts.filesOtherEncoding > 0)
        text += QStringLiteral(", %1 not in the locale's encoding").arg(counts.filesOtherEncoding);
    if (counts.filesChanged > 0)
        text += QStringLiteral(", %1 changed by someone else meanwhile").arg(counts.filesChanged);
    if (counts.foldersUnreadable > 0)
        text += QStringLiteral("; %1 could not be read").arg(counted(counts.foldersUnreadable, "folder", "folders"));
    return text;
}

// --track and the options that go with it; the tracks begin to be read.
// A usage error's status when one of them is wrong.
std::optional<int> readTrackOptions(const QCommandLineParser &parser, ImportSettings &settings,
                                    std::unique_ptr<TracksBeingRead> &tracks)
{
    const QStringList trackFiles = parser.values(QStringLiteral("track"));
    // Five minutes in milliseconds, used when --max-gap is not given.
    std::int64_t longestGapMs = 5 * 60 * 1000;
    if (parser.isSet(QStringLiteral("max-gap"))) {
        bool isNumber = false;
        const QString typed = parser.value(QStringLiteral("max-gap"));
        const double minutes = typed.toDouble(&isNumber);
        if (!isNumber || !std::isfinite(minutes) || minutes < 0 || minutes > 1e9)
            return commandUsageError(importHelp.name,
                                     QStringLiteral("--max-gap needs a number of minutes, not '%1'").arg(typed));
        // Fractions of a minute count: 2.5 becomes 150000 ms.
        longestGapMs = std::llround(minutes * 60000);
    }
    if (parser.isSet(QStringLiteral("time-offset"))) {
        const QString typed = parser.value(QStringLiteral("time-offset"));
        const std::optional<std::int64_t> correction = readClockCorrection(typed);
        if (!correction)
            return commandUsageError(importHelp.name,
                                     QStringLiteral("--time-offset needs [-]HH:MM:SS, not '%1'").arg(typed));
        // Stored only once it has been read; without the option the correction stays as the
        // settings had it.
        settings.clock.correctionMs = *correction;
    }
    if (parser.isSet(QStringLiteral("time-zone"))) {
        const QString typed = parser.value(QStringLiteral("time-zone"));
        settings.clock.zoneSeconds = readZoneOffset(typed);
        if (!settings.clock.zoneSeconds)
            return commandUsageError(importHelp.name,
                                     QStringLiteral("--time-zone needs +HH:MM or -HH:MM within 14 hours, not '%1'")
                                         .arg(typed));
    }
    // Comes after the values are checked, so a malformed value is reported before a missing
    // --track. Of several options without a track, the first in this list is named. With none of
    // them the import goes on and `tracks` stays null, which runImport takes to mean an import
    // without tracks.
    if (trackFiles.isEmpty()) {
        for (const char *option : {"time-offset", "time-zone", "max-gap"})
            if (parser.isSet(QLatin1String(option)))
                return commandUsageError(importHelp.name,
                                         QStringLiteral("--%1 needs --track").arg(QLatin1String(option)));
        return std::nullopt;
    }
    // Started last, so that a usage error is returned before any track is opened. The caller's
    // unique_ptr owns the object and the settings hold a bare pointer to it, so it has to live as
    // long as the reporter uses them.
    tracks = std::make_unique<TracksBeingRead>(trackFiles, longestGapMs, availableThreads());
    settings.tracks = tracks.get();
    return std::nullopt;
}

// Returns the exit status. Options are settled first, then the walk feeds the reporter, and the
// messages follow once the reporter has finished. Standard error gets the track lines, the zone
// lines and the summary, in that order.
int runImport(const QStringList &arguments)
{
    QCommandLineParser parser;
    // The options carry no descriptions, as their help text stands in importHelp.
    const QCommandLineOption distanceOption(QStringLiteral("d"), QString(), QStringLiteral("N"));
    const QCommandLineOption dryRunOption(QStringLiteral("dry-run"), QString());
    const QCommandLineOption eachPictureOption(QStringLiteral("each-picture"), QString());
    const QCommandLineOption verboseOption(QStringLiteral("verbose"), QString());
    // readTrackOptions looks up this option and the next three by their names as plain strings, so
    // a name changed here must be changed there too.
    const QCommandLineOption trackOption(QStringLiteral("track"), QString(), QStringLiteral("FILE"));
    const QCommandLineOption timeOffsetOption(QStringLiteral("time-offset"), QString(), QStringLiteral("OFFSET"));
    const QCommandLineOption timeZoneOption(QStringLiteral("time-zone"), QString(), QStringLiteral("ZONE"));
    const QCommandLineOption maxGapOption(QStringLiteral("max-gap"), QString(), QStringLiteral("MINUTES"));
    parser.addOptions({distanceOption, dryRunOption, eachPictureOption, verboseOption, trackOption, timeOffsetOption,
                       timeZoneOption, maxGapOption});
    // Has to come before the first isSet(), as QCommandLineParser knows the options only after
    // parsing. A status set here ends the run at once.
    const CommandArguments command = readCommandArguments(parser, arguments, importHelp);
    if (command.exitStatus)
        return *command.exitStatus;

    ImportSettings settings;
    settings.dryRun = parser.isSet(dryRunOption);
    settings.verbose = parser.isSet(verboseOption);
    settings.grouping = parser.isSet(eachPictureOption) ? PlaceGrouping::EachPicture : PlaceGrouping::Clusters;
    // Without -d the settings keep their own distance.
    if (parser.isSet(distanceOption))
        if (const std::optional<int> error =
                readDistanceOption(importHelp.name, parser.value(distanceOption), settings.meldDistanceKm))
            return *error;

    // Declared before the reporter, so it is destroyed after it: the reporter reaches the tracks
    // through the bare pointer in the settings.
    std::unique_ptr<TracksBeingRead> tracks;
    // Fills in the clock and the tracks, so it has to run before the reporter is given the
    // settings.
    if (const std::optional<int> status = readTrackOptions(parser, settings, tracks))
        return *status;

    const TypedPath paths(command.directory);
    ImportProgress progress;
    ImportReporter reporter(paths, settings, progress, availableThreads());
    // The reporter reads the location files' bytes, and the folders' pictures.
    scanDirectory(command.directory,
                  {.linkRoot = command.directory,
                   .readers = LocationFileReaders::Reporter,
                   .wantedFile = isListedForImport},
                  reporter);
    // A folder is settled when the next one comes, so the last is still open when the walk ends,
    // and with tracks others may be waiting as well. The counts and zone lines below are complete
    // only after this call.
    reporter.finish();

    if (tracks) {
        const ReadTracks &read = tracks->tracks();
        // On this error finish() has dropped the waiting folders instead of settling them, so no
        // location file was written; the summary is left out.
        if (!read.error.isEmpty()) {
            printErrorLine(QStringLiteral("geofold-places import: %1; nothing is imported").arg(read.error));
            return 1;
        }
        // Printed only now because finish() has cleared the progress line, which would otherwise
        // run into them.
        for (const TrackFileSummary &file : read.files)
            printErrorLine(trackFileLine(file));
        for (const QString &line : reporter.zoneLines())
            printErrorLine(line);
    }
    // Passing whether there are tracks, not how many pictures they placed, makes the summary say
    // "0 placed by the tracks" when none was.
    printErrorLine(summary(reporter.counts(), settings.dryRun, tracks != nullptr));
    const ImportCounts &counts = reporter.counts();
    // Folders that could not be read appear in the summary but do not change the status. The three
    // counts are for location files, and a single one above 0 gives 1.
    return counts.filesFailed > 0 || counts.filesOtherEncoding > 0 || counts.filesChanged > 0 ? 1 : 0;
}

}

// A const at namespace scope is private to its file unless declared extern, so the word is needed
// for other files to link to the command.
extern const PlacesCommand importCommand{
    "import", "write location files from the pictures' GPS positions or GPX tracks", runImport};
