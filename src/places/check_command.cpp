// geofold-places check [--quiet] [--warnings-as-errors] DIRECTORY: every
// mistake of the location files below DIRECTORY as a finding line, and a
// summary on standard error.

#include "parallel/available_threads.h"
#include "places/check_reporter.h"
#include "places/command_arguments.h"
#include "places/counted.h"
#include "places/places_command.h"
#include "text/console.h"
#include "walker/directory_walker.h"

#include <algorithm>

namespace {

const CommandHelp checkHelp{
    QStringLiteral("check"), QStringLiteral("[--quiet] [--warnings-as-errors] DIRECTORY"),
    QStringLiteral("Reads every location file below DIRECTORY as geofold does and prints a line for each\n"
                   "mistake found, as PATH:LINE: error: MESSAGE or PATH:LINE: warning: MESSAGE, then a\n"
                   "summary on standard error.\n\n"
                   "  -q, --quiet             print the findings only, no summary\n"
                   "  --warnings-as-errors    exit with 1 when there is a warning, as with an error\n\n"
                   "Exit status: 0 without errors, 1 with at least one, 2 for a bad command line.")};

// Upper bound for the reader threads: with 16 threads available the reporter gets 4, with 2 it
// gets 2, and with 1 it starts no pool and reads the files on the walk's own thread.
constexpr unsigned maxReaders = 4;

int runCheck(const QStringList &arguments)
{
    QCommandLineParser parser;
    // The descriptions are empty because --help prints checkHelp, not the parser's own text, so a
    // new option must be described there too. Both options have to be added before
    // readCommandArguments, which does the parsing.
    const QCommandLineOption quietOption({QStringLiteral("quiet"), QStringLiteral("q")}, QString());
    const QCommandLineOption strictOption(QStringLiteral("warnings-as-errors"), QString());
    parser.addOption(quietOption);
    parser.addOption(strictOption);
    const CommandArguments command = readCommandArguments(parser, arguments, checkHelp);
    if (command.exitStatus)
        return *command.exitStatus;

    // Must outlive the reporter, which keeps a reference to it.
    const TypedPath paths(command.directory);
    // A few readers keep up with one walk; more only wake each other.
    CheckReporter reporter(paths, std::min(availableThreads(), maxReaders));
    // The reporter reads the files, on several threads.
    scanDirectory(command.directory, {.linkRoot = command.directory, .readers = LocationFileReaders::Reporter},
                  reporter);
    // Needed before the counts are read: files still queued are counted only when their events are
    // handled, and the last folder's findings are not printed until now.
    reporter.finish();

    const CheckCounts &counts = reporter.counts();
    if (!parser.isSet(quietOption))
        printErrorLine(QStringLiteral("%1 read, %2, %3, %4")
                           .arg(counted(counts.filesRead, "file", "files"), counted(counts.places, "place", "places"),
                                counted(counts.errors, "error", "errors"),
                                counted(counts.warnings, "warning", "warnings")));
    // With no errors and 2 warnings the status is 0, or 1 under --warnings-as-errors. --quiet
    // drops the summary but leaves the status alone; status 2 comes from readCommandArguments
    // above.
    const bool failed = counts.errors > 0 || (parser.isSet(strictOption) && counts.warnings > 0);
    return failed ? 1 : 0;
}

}

// A const at namespace scope has internal linkage by default; extern lets other files refer to
// this one.
extern const PlacesCommand checkCommand{"check", "report the mistakes of the location files, line by line", runCheck};
