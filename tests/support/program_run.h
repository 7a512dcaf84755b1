#pragma once
// Runs a program of ours to its end, as a user would, and collects what it printed.

#include <QByteArray>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

struct ProgramRun {
    bool finished = false; // ended by itself, not crashed or timed out
    int exitCode = -1;
    QByteArray standardOutput;
    QByteArray standardError;
};

// Runs `program` with `arguments` in `workingFolder`; `prefix` goes before the
// program (for example ordinaryUserPrefix() to drop privileges).
ProgramRun runProgram(const QString &program, const QStringList &arguments, const QString &workingFolder,
                      const QProcessEnvironment &environment, const QStringList &prefix);
