#include "places_process.h"

#include <QProcess>

QString placesBinary()
{
    return QStringLiteral(GEOFOLD_PLACES_BINARY);
}

PlacesRun runPlaces(const QStringList &arguments, const QString &workingFolder,
                    const QProcessEnvironment &environment, const QStringList &prefix)
{
    PlacesRun run;
    QProcess process;
    process.setWorkingDirectory(workingFolder);
    process.setProcessEnvironment(environment);
    startWithPrefix(process, placesBinary(), arguments, prefix);
    run.finished = process.waitForFinished(300000) && process.exitStatus() == QProcess::NormalExit;
    run.exitCode = process.exitCode();
    run.standardOutput = process.readAllStandardOutput();
    run.standardError = process.readAllStandardError();
    return run;
}
