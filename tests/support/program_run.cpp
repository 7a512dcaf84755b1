/*
 * Runs a program to its end within a time limit and gathers its exit code and both outputs.
 * runProgram() sets folder and environment first, since they take effect only at the start, and
 * startWithPrefix() then builds the command.
 */
#include "support/program_run.h"

#include "support/ordinary_user.h"

#include <QProcess>

namespace {

void startWithPrefix(QProcess &process, const QString &program, const QStringList &arguments,
                     const QStringList &prefix)
{
    // A prefix is itself a program: {"nice", "-n", "5"} starts nice, with the program and its
    // arguments behind. Only the exact list from ordinaryUserPrefix() exchanges the program for a
    // reachable copy.
    if (prefix.isEmpty())
        process.start(program, arguments);
    else
        process.start(prefix.first(), prefix.mid(1)
                                          + QStringList{prefix == ordinaryUserPrefix() ? reachableByOrdinaryUser(program)
                                                                                       : program}
                                          + arguments);
}

} // namespace

ProgramRun runProgram(const QString &program, const QStringList &arguments, const QString &workingFolder,
                      const QProcessEnvironment &environment, const QStringList &prefix)
{
    ProgramRun run;
    QProcess process;
    process.setWorkingDirectory(workingFolder);
    process.setProcessEnvironment(environment);
    startWithPrefix(process, program, arguments, prefix);
    // The wait of five minutes also fails for a program that never started. `exitCode` means
    // something only when `finished` is true.
    run.finished = process.waitForFinished(300000) && process.exitStatus() == QProcess::NormalExit;
    run.exitCode = process.exitCode();
    run.standardOutput = process.readAllStandardOutput();
    run.standardError = process.readAllStandardError();
    return run;
}
