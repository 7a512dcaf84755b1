#include "support/node_script.h"

#include <QProcess>
#include <QStandardPaths>

bool nodeAvailable()
{
    return !QStandardPaths::findExecutable(QStringLiteral("node")).isEmpty();
}

NodeResult runNodeScript(const QString &scriptName, const QStringList &arguments)
{
    NodeResult result;
    QProcess process;
    process.start(QStringLiteral("node"),
                  QStringList{QStringLiteral(GEOFOLD_JS_DIR) + QLatin1Char('/') + scriptName} + arguments);
    const bool finished = process.waitForFinished(120000);
    result.errorOutput = QString::fromUtf8(process.readAllStandardError());
    result.ran = finished && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
    QJsonParseError parseError;
    result.output = QJsonDocument::fromJson(process.readAllStandardOutput(), &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        result.ran = false;
        result.errorOutput += QStringLiteral("\noutput is no JSON: ") + parseError.errorString();
    }
    return result;
}

NodeResult loadMarkers(const QString &scriptPath)
{
    return runNodeScript(QStringLiteral("load_markers.js"), {scriptPath});
}
