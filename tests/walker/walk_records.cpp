#include "walk_records.h"

#include "support/geofold_process.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

WalkRecords walkRecords(const QStringList &arguments, const QString &workingFolder,
                        const QProcessEnvironment &environment, const QStringList &prefix)
{
    WalkRecords walk;
    QProcess process;
    process.setWorkingDirectory(workingFolder);
    process.setProcessEnvironment(environment);
    startWithPrefix(process, QStringLiteral(GEOFOLD_WALK_RECORDS), arguments, prefix);
    walk.finished = process.waitForFinished(300000) && process.exitStatus() == QProcess::NormalExit
                    && process.exitCode() == 0;
    walk.lines = process.readAllStandardOutput();
    const QList<QByteArray> recordLines = process.readAllStandardError().split('\n');
    for (const QByteArray &line : recordLines) {
        if (!line.isEmpty())
            walk.records.append(QString::fromUtf8(line));
    }
    return walk;
}

QString recordText(const QString &link, const QString &title, const QString &date, const QString &latitude,
                   const QString &longitude, const QString &image)
{
    const QJsonObject object{{"link", link},         {"title", title},         {"date", date},
                             {"latitude", latitude}, {"longitude", longitude}, {"image", image}};
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}
