/*
 * Starts the geofold binary through runProgram() and adds to its result what "locs.js" in the
 * working folder holds afterwards. testEnvironment() pins the locale of such a run and
 * tracedEnvironment() builds on it. localeAvailable() asks the system's own locale program, so it
 * answers false where that cannot be run.
 */
#include "support/geofold_process.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>

QString geofoldBinary()
{
    return QStringLiteral(GEOFOLD_BINARY);
}

QProcessEnvironment testEnvironment(const QString &locale)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // LC_ALL outranks LANG, but LANGUAGE can still choose the language ahead of it.
    environment.remove(QStringLiteral("LANG"));
    environment.remove(QStringLiteral("LANGUAGE"));
    environment.insert(QStringLiteral("LC_ALL"), locale);
    return environment;
}

GeofoldRun runGeofold(const QStringList &arguments, const QString &workingFolder,
                      const QProcessEnvironment &environment, const QStringList &prefix)
{
    GeofoldRun run;
    // The cast assigns the base part alone; the two script fields keep their defaults until the
    // file is looked at.
    static_cast<ProgramRun &>(run) = runProgram(geofoldBinary(), arguments, workingFolder, environment, prefix);
    QFile script(workingFolder + QStringLiteral("/locs.js"));
    // Judged whatever the exit code was. A folder of that name, or a file that cannot be opened,
    // counts as not written.
    run.scriptWritten = QFileInfo(script).isFile() && script.open(QIODevice::ReadOnly);
    if (run.scriptWritten)
        run.script = script.readAll();
    return run;
}

bool localeAvailable(const QString &locale)
{
    QProcess process;
    process.start(QStringLiteral("locale"), {QStringLiteral("-a")});
    if (!process.waitForFinished())
        return false;
    // locale -a spells codesets in lower case without dashes ("de_DE.utf8",
    // "de_DE.iso88591"), so both sides are compared in that spelling.
    const auto spelling = [](QString name) {
        // Changes only what follows the dot: "de_DE.UTF-8" becomes "de_DE.utf8", and "C" stays as
        // it is.
        const qsizetype dot = name.indexOf(QLatin1Char('.'));
        if (dot >= 0)
            name = name.left(dot) + name.mid(dot).toLower().remove(QLatin1Char('-'));
        return name;
    };
    const QStringList installed = QString::fromLocal8Bit(process.readAllStandardOutput()).split(QLatin1Char('\n'));
    for (const QString &name : installed) {
        if (spelling(name) == spelling(locale))
            return true;
    }
    return false;
}

QProcessEnvironment tracedEnvironment()
{
    QProcessEnvironment environment = testEnvironment();
    const QString options = environment.value(QStringLiteral("ASAN_OPTIONS"));
    // Appended last because the later setting wins: "verbosity=1" becomes
    // "verbosity=1:detect_leaks=0".
    environment.insert(QStringLiteral("ASAN_OPTIONS"),
                       (options.isEmpty() ? QString() : options + QLatin1Char(':')) + QStringLiteral("detect_leaks=0"));
    return environment;
}
