/*
 * Parses a command's arguments and either returns its directory, with a second argument if it
 * takes one, or answers the command line itself and returns the exit status. The caller adds its
 * own options to the parser first and must look at exitStatus before anything else, since a failed
 * result may already hold a directory. Checks run in a fixed order: options, --help, number of
 * arguments, then whether the folder opens. Every failure goes through commandUsageError, which
 * puts the command's name before the reason. readDistanceOption stands apart, for commands that
 * take a distance.
 */
#include "places/command_arguments.h"

#include "options/meld_distance.h"
#include "places/usage.h"
#include "text/console.h"

#include <QFile>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

// Has no description because helpText builds the whole help from CommandHelp.
const QCommandLineOption helpOption({QStringLiteral("help"), QStringLiteral("h")}, QString());

QString helpText(const CommandHelp &help)
{
    return QStringLiteral("usage: geofold-places %1 %2\n\n%3").arg(help.name, help.options, help.details);
}

// The argument as the user typed it, for an option the parser did not know:
// it gives the name alone, without its dashes or value.
QString typedOption(const QStringList &arguments, const QString &name)
{
    for (const QString &argument : arguments) {
        // What follows "--" is positional, even when it begins with a dash.
        if (argument == QLatin1String("--"))
            break;
        // For the name "qiet", the argument "--qiet=1" becomes "qiet=1" and matches through
        // "qiet="; the equals sign keeps a longer name such as "qiets" from matching. An argument
        // without a dash loses its first character here too, but the test below rejects it.
        const QString bare = argument.mid(argument.startsWith(QLatin1String("--")) ? 2 : 1);
        if (argument.startsWith(QLatin1Char('-')) && (bare == name || bare.startsWith(name + QLatin1Char('='))))
            return argument;
    }
    return QLatin1Char('-') + name;
}

// Why the folder does not open, or an empty text when it does.
QString folderProblem(const QString &path)
{
    // Really opening the folder tests existence, type and permission at once; O_DIRECTORY makes a
    // plain file fail as well.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::close(fd);
        return QString();
    }
    return QString::fromLocal8Bit(std::strerror(errno));
}

}

int commandUsageError(const QString &command, const QString &reason)
{
    return usageError(command + QStringLiteral(": ") + reason);
}

std::optional<int> readDistanceOption(const QString &command, const QString &typed, double &distanceKm)
{
    const QString shown = QStringLiteral("-d=") + typed;
    switch (readStrictMeldDistance(typed.toLocal8Bit().constData(), distanceKm)) {
    case StrictDistance::Read:
        return std::nullopt;
    case StrictDistance::NoNumber:
        return commandUsageError(command, QStringLiteral("no number in '%1', expected kilometres as in -d=0.5").arg(shown));
    case StrictDistance::DecimalComma:
        // replace() changes the string in place, hence the copy: "2,5" is quoted as typed and the
        // advice reads "write -d=2.5".
        return commandUsageError(command, QStringLiteral("decimal comma in '%1': write -d=%2")
                                              .arg(shown, QString(typed).replace(QLatin1Char(','), QLatin1Char('.'))));
    case StrictDistance::TrailingText:
        return commandUsageError(command,
                                 QStringLiteral("text after the number in '%1', expected kilometres alone as in -d=0.5")
                                     .arg(shown));
    case StrictDistance::Negative:
        return commandUsageError(command, QStringLiteral("negative distance in '%1', expected 0 or more kilometres "
                                                         "(0 makes every place a group of its own)")
                                              .arg(shown));
    }
    return commandUsageError(command, shown);
}

CommandArguments readCommandArguments(QCommandLineParser &parser, const QStringList &arguments,
                                      const CommandHelp &help)
{
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    parser.addOption(helpOption);
    CommandArguments result;
    // Stores the status in `result` and returns a copy of it, so each check can end with a single
    // return.
    const auto fail = [&](const QString &reason) {
        result.exitStatus = commandUsageError(help.name, reason);
        return result;
    };
    // The parser's first argument is the program's name.
    if (!parser.parse(QStringList{QStringLiteral("geofold-places")} + arguments)) {
        // Unknown options are reported first, and only the first of them, spelled as the user
        // typed it.
        const QStringList unknown = parser.unknownOptionNames();
        if (!unknown.isEmpty())
            return fail(QStringLiteral("unknown option '%1'").arg(typedOption(arguments, unknown.first())));
        // The parser's own reason ("Missing value after '--format'."), without its full stop.
        QString reason = parser.errorText();
        if (reason.endsWith(QLatin1Char('.')))
            reason.chop(1);
        // Lower-cases the first letter because the reason follows "COMMAND: ", giving "missing
        // value after '--format'".
        return fail(reason.left(1).toLower() + reason.mid(1));
    }
    // Comes after parsing, so an unknown option beside --help is still an error, but before the
    // arguments are counted, so --help needs no DIRECTORY.
    if (parser.isSet(helpOption)) {
        printLine(helpText(help));
        result.exitStatus = 0;
        return result;
    }
    const QStringList positional = parser.positionalArguments();
    if (positional.isEmpty())
        return fail(QStringLiteral("no DIRECTORY given"));
    const qsizetype expected = help.secondArgument.isEmpty() ? 1 : 2;
    if (positional.size() < expected)
        return fail(QStringLiteral("no %1 given").arg(help.secondArgument));
    // More than `expected` arguments means that at(1), or at(2) when two are expected, exists and
    // is the first one too many.
    if (positional.size() > expected)
        return fail(expected == 1
                        ? QStringLiteral("one DIRECTORY expected, got '%1' as well").arg(positional.at(1))
                        : QStringLiteral("DIRECTORY and %1 expected, got '%2' as well")
                              .arg(help.secondArgument, positional.at(2)));
    result.directory = positional.first();
    if (expected == 2)
        result.second = positional.at(1);
    // Standard input is no tree of folders, so "-" is never taken as one.
    if (result.directory == QLatin1String("-"))
        return fail(QStringLiteral("'-' is not a DIRECTORY"));
    // The descriptor is closed again, so this only catches a bad folder early, with a usage error;
    // the command opens the folder anew from the path.
    const QString problem = folderProblem(result.directory);
    if (!problem.isEmpty())
        return fail(QStringLiteral("cannot open directory '%1': %2").arg(result.directory, problem));
    return result;
}
