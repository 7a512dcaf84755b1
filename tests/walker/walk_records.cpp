/*
 * Runs the walk tool and splits its two output streams into console lines and records, and builds
 * expected records through the same compact JSON writer.
 */
#include "walk_records.h"

#include "support/program_run.h"

#include <QJsonDocument>
#include <QJsonObject>

WalkRecords walkRecords(const QStringList &arguments, const QString &workingFolder,
                        const QProcessEnvironment &environment, const QStringList &prefix)
{
    const ProgramRun run =
        runProgram(QStringLiteral(GEOFOLD_WALK_RECORDS), arguments, workingFolder, environment, prefix);
    WalkRecords walk;
    // A nonzero exit also counts as unfinished; the output is still filled in below.
    walk.finished = run.finished && run.exitCode == 0;
    walk.lines = run.standardOutput;
    const QList<QByteArray> recordLines = run.standardError.split('\n');
    for (const QByteArray &line : recordLines) {
        // Each record ends in a newline, so one record splits into two pieces, the last empty.
        if (!line.isEmpty())
            walk.records.append(QString::fromUtf8(line));
    }
    return walk;
}

QString recordText(const QString &link, const QString &title, const QString &date, const QString &latitude,
                   const QString &longitude, const QString &image)
{
    // Keys must match the tool's; their order here is free, since QJsonObject sorts them.
    const QJsonObject object{{"link", link},         {"title", title},         {"date", date},
                             {"latitude", latitude}, {"longitude", longitude}, {"image", image}};
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}
