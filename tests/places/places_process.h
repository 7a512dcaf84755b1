#pragma once
// Runs the real geofold-places binary, as a user would.

#include "support/geofold_process.h"
#include "support/program_run.h"

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

using PlacesRun = ProgramRun;

QString placesBinary();

// Runs geofold-places with `arguments` in `workingFolder`, behind `prefix`
// when one is given (for example setpriv to drop privileges).
PlacesRun runPlaces(const QStringList &arguments, const QString &workingFolder,
                    const QProcessEnvironment &environment = testEnvironment(), const QStringList &prefix = {});
