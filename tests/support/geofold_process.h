#pragma once
// Runs the real geofold binary, as a user would, and collects what it did.

#include "support/program_run.h"

#include <QByteArray>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

struct GeofoldRun : ProgramRun {
    bool scriptWritten = false; // "locs.js" is a file in the working folder afterwards
    QByteArray script;          // its bytes
};

QString geofoldBinary();

// The environment tests start from: the caller's, with LC_ALL=C.UTF-8 so
// that month names and encodings do not depend on who runs the suite.
QProcessEnvironment testEnvironment(const QString &locale = QStringLiteral("C.UTF-8"));
// The same for a program run under strace, where the leak checker of a
// sanitized build cannot stop the program's threads (it would trace them
// itself), so it is off.
QProcessEnvironment tracedEnvironment();

// Runs geofold with `arguments` in `workingFolder`; `prefix` goes before the
// binary (for example ordinaryUserPrefix() to drop privileges).
GeofoldRun runGeofold(const QStringList &arguments, const QString &workingFolder,
                      const QProcessEnvironment &environment = testEnvironment(),
                      const QStringList &prefix = {});

// Whether a locale is installed, so that tests needing it can skip clearly.
bool localeAvailable(const QString &locale);
