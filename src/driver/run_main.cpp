#include "driver/run_main.h"

#include "driver/command_line.h"
#include "driver/console.h"
#include "driver/run_settings.h"
#include "grouping/date_order.h"
#include "grouping/meld.h"
#include "records/group_list.h"
#include "script/marker_script.h"
#include "walker/directory_walker.h"

#include <QFile>
#include <QSaveFile>

namespace {

constexpr double programVersion = 0.91;
constexpr int exitSuccess = 0;
constexpr int exitFailure = 1;

void printVersion()
{
    printLine(QStringLiteral("Geofold Version: ") + QString::number(programVersion) + QLatin1Char('\n')
              + QStringLiteral("Written by the Geofold developers"));
}

// Written through a temporary file and renamed into place, so that a failed
// run leaves the earlier map as it was instead of a truncated one.
bool writeMapFile(const QString &fileName)
{
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly) || !writeMarkerScript(file) || !file.commit()) {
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

    clearGroupList();
    if (!runSettings.quiet)
        printLineBytes(QByteArray("START SCANNING:") + commandLine.scanPath);
    baseDir.setPath(scanPath);
    scanDirectory(scanPath);
    if (!runSettings.quiet)
        printLine(QStringLiteral("DONE."));
    meldGroups();
    sortMembersByDate();

    const bool written = writeMapFile(QStringLiteral("locs.js"));
    clearGroupList();
    return written ? exitSuccess : exitFailure;
}
