#pragma once
// The part of a command's command line every command shares: its own
// options (given to a QCommandLineParser), --help, and exactly one
// directory, which must open as a folder. Single-dash options are long
// options here ("-d=2", "-quiet"), so that no typo is taken apart into
// letters that happen to be options.

#include <QCommandLineParser>
#include <QString>
#include <QStringList>

#include <optional>

struct CommandHelp {
    QString name;    // "check"
    QString options; // "[--quiet] DIRECTORY", after the command's name
    QString details; // the lines under the synopsis
    // The name of a second argument after DIRECTORY that the command takes
    // ("SITE"), or empty for none.
    QString secondArgument = QString();
};

struct CommandArguments {
    // Set when the command line is answered already: --help (0) or a usage
    // error (2, its reason printed).
    std::optional<int> exitStatus;
    QString directory; // as typed
    QString second;    // as typed, when the command takes one
};

CommandArguments readCommandArguments(QCommandLineParser &parser, const QStringList &arguments,
                                      const CommandHelp &help);

// A usage error of the command `command`: "geofold-places COMMAND: REASON".
int commandUsageError(const QString &command, const QString &reason);

// The kilometres of "-d=N", N as typed, read strictly
// (options/meld_distance.h); a usage error's exit status when N is no
// distance, its reason printed, else nothing and `distanceKm` set.
std::optional<int> readDistanceOption(const QString &command, const QString &typed, double &distanceKm);
