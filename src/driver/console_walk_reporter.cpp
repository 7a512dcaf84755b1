/*
 * Turns the walk's callbacks into console lines, each method testing `quiet` before it builds text
 * for printLine.
 */
#include "driver/console_walk_reporter.h"

#include "text/console.h"

void ConsoleWalkReporter::enteringFolder(const QString &path)
{
    if (!quiet)
        printLine(QLatin1Char('\t') + path);
}

void ConsoleWalkReporter::readingLocationFile(const ListedFolder &, const QByteArray &fileName)
{
    if (!quiet)
        printLine(QStringLiteral("\t\tREAD:") + QString::fromLatin1(fileName));
}
