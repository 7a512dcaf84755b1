// geofold-places import [-d=N] [--dry-run] [--each-picture] [--verbose] DIRECTORY:
// location files from the pictures' own GPS positions and dates, walking
// the tree as geofold does and adding to what is there, never changing it.

#include "options/meld_distance.h"
#include "parallel/available_threads.h"
#include "places/command_arguments.h"
#include "places/import_progress.h"
#include "places/import_reporter.h"
#include "places/places_command.h"
#include "text/console.h"
#include "walker/directory_walker.h"

#include <QFile>

namespace {

const CommandHelp importHelp{
    QStringLiteral("import"), QStringLiteral("[-d=N] [--dry-run] [--each-picture] [--verbose] DIRECTORY"),
    QStringLiteral("Reads the GPS position, date and title of every picture below DIRECTORY (JPEG, PNG,\n"
                   "TIFF, WebP, HEIC/HEIF and the common raw formats) and adds a place line for each\n"
                   "cluster of a folder's geotagged pictures to the folder's location file, creating\n"
                   "\"location.info\" where there is none. Pictures that a line names already, and\n"
                   "clusters closer than N km to a place that a line holds, are left out; existing\n"
                   "lines are kept byte for byte, and new ones written in the file's line ending.\n"
                   "A summary ends on standard error.\n\n"
                   "  -d=N             cluster pictures closer than N kilometres, as geofold melds\n"
                   "                   places (default 2; 0 or less clusters nothing)\n"
                   "  --each-picture   one line for each geotagged picture instead of each cluster\n"
                   "  --dry-run        print what would be added, file by file, and write nothing\n"
                   "  --verbose        name every skipped picture with its reason on standard error\n\n"
                   "Exit status: 0 when done, 1 when a location file could not be read or written\n"
                   "or is not in the locale's encoding, 2 for a bad command line.")};

QString counted(std::int64_t count, const char *one, const char *many)
{
    return QString::number(count) + QLatin1Char(' ') + QLatin1String(count == 1 ? one : many);
}

// "3 skipped (2 no GPS position, 1 damaged or truncated metadata)"
QString skippedText(const ImportCounts &counts)
{
    std::int64_t total = counts.unwritableNames;
    QStringList reasons;
    for (int skip = 1; skip < pictureSkipCount; ++skip) {
        if (counts.skipped[size_t(skip)] == 0)
            continue;
        total += counts.skipped[size_t(skip)];
        reasons.append(QString::number(counts.skipped[size_t(skip)]) + QLatin1Char(' ')
                       + pictureSkipText(PictureSkip(skip)));
    }
    if (counts.unwritableNames > 0)
        reasons.append(QString::number(counts.unwritableNames) + QLatin1Char(' ') + unwritableNameText());
    return reasons.isEmpty() ? QStringLiteral("0 skipped")
                             : QStringLiteral("%1 skipped (%2)").arg(total).arg(reasons.join(QStringLiteral(", ")));
}

QString summary(const ImportCounts &counts, bool dryRun)
{
    const QString near = counts.nearListed > 0 ? QStringLiteral(", %1 near a listed place").arg(counts.nearListed)
                                               : QString();
    QString text = QStringLiteral("%1 read, %2 geotagged (%3 listed already%4), %5; ")
                       .arg(counted(counts.picturesRead, "picture", "pictures"))
                       .arg(counts.geotagged)
                       .arg(counts.alreadyListed)
                       .arg(near, skippedText(counts));
    text += dryRun ? QStringLiteral("%1 to create, %2 to extend; nothing written")
                         .arg(counted(counts.filesCreated, "file", "files"))
                         .arg(counts.filesExtended)
                   : QStringLiteral("%1 created, %2 extended")
                         .arg(counted(counts.filesCreated, "file", "files"))
                         .arg(counts.filesExtended);
    if (counts.filesFailed > 0)
        text += QStringLiteral(", %1 could not be read or written").arg(counts.filesFailed);
    if (counts.filesOtherEncoding > 0)
        text += QStringLiteral(", %1 not in the locale's encoding").arg(counts.filesOtherEncoding);
    if (counts.foldersUnreadable > 0)
        text += QStringLiteral("; %1 could not be read").arg(counted(counts.foldersUnreadable, "folder", "folders"));
    return text;
}

int runImport(const QStringList &arguments)
{
    QCommandLineParser parser;
    const QCommandLineOption distanceOption(QStringLiteral("d"), QString(), QStringLiteral("N"));
    const QCommandLineOption dryRunOption(QStringLiteral("dry-run"), QString());
    const QCommandLineOption eachPictureOption(QStringLiteral("each-picture"), QString());
    const QCommandLineOption verboseOption(QStringLiteral("verbose"), QString());
    parser.addOptions({distanceOption, dryRunOption, eachPictureOption, verboseOption});
    const CommandArguments command = readCommandArguments(parser, arguments, importHelp);
    if (command.exitStatus)
        return *command.exitStatus;

    ImportSettings settings;
    settings.dryRun = parser.isSet(dryRunOption);
    settings.verbose = parser.isSet(verboseOption);
    settings.grouping = parser.isSet(eachPictureOption) ? PlaceGrouping::EachPicture : PlaceGrouping::Clusters;
    if (parser.isSet(distanceOption)) {
        // Read as geofold reads its -d, so that one N means one distance.
        const QByteArray typed = "-d=" + parser.value(distanceOption).toLocal8Bit();
        if (!readMeldDistance(typed.constData(), settings.meldDistanceKm))
            return commandUsageError(importHelp.name,
                                     QStringLiteral("-d needs a number of kilometres, not '%1'")
                                         .arg(parser.value(distanceOption)));
    }

    const TypedPath paths(command.directory);
    ImportProgress progress;
    ImportReporter reporter(paths, settings, progress, availableThreads());
    scanDirectory(command.directory, {true, command.directory, LineChecks::Off}, reporter);
    reporter.finish();

    printErrorLine(summary(reporter.counts(), settings.dryRun));
    const ImportCounts &counts = reporter.counts();
    return counts.filesFailed > 0 || counts.filesOtherEncoding > 0 ? 1 : 0;
}

}

extern const PlacesCommand importCommand{"import", "write location files from the pictures' own GPS positions",
                                         runImport};
