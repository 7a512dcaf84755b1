/*
 * Has node run a script from GEOFOLD_JS_DIR and turns the JSON it prints into markers.
 * loadMarkers() goes through runNodeScript() with load_markers.js, then checks each entry's shape
 * before it converts the values. A failure at either stage leaves `loaded` false and its reason in
 * `error`, which titles() hands on in place of the titles.
 */
#include "support/node_script.h"

#include <QJsonArray>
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
    // After two minutes the wait gives up and `ran` becomes false; the QProcess destructor then
    // kills node.
    const bool finished = process.waitForFinished(120000);
    result.errorOutput = QString::fromUtf8(process.readAllStandardError());
    result.ran = finished && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
    QJsonParseError parseError;
    // Parsed even when node failed. Empty output is a parse error too, so that message then
    // follows node's own.
    result.output = QJsonDocument::fromJson(process.readAllStandardOutput(), &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        result.ran = false;
        result.errorOutput += QStringLiteral("\noutput is no JSON: ") + parseError.errorString();
    }
    return result;
}

namespace {

// isDouble() holds for any JSON number, so 2 passes as well as 51.5. The size is compared exactly:
// a sixth element is refused.
bool hasMarkerShape(const QJsonArray &entry)
{
    return entry.size() == 5 && entry.at(0).isString() && entry.at(1).isDouble() && entry.at(2).isDouble()
           && entry.at(3).isDouble() && entry.at(4).isString();
}

}

QStringList LoadedMarkers::titles() const
{
    if (!loaded)
        return {QStringLiteral("locs.js did not load: ") + error};
    QStringList titles;
    for (const LoadedMarker &marker : markers)
        titles.append(marker.title);
    return titles;
}

LoadedMarkers loadMarkers(const QString &scriptPath)
{
    LoadedMarkers result;
    const NodeResult evaluated = runNodeScript(QStringLiteral("load_markers.js"), {scriptPath});
    if (!evaluated.ran) {
        result.error = evaluated.errorOutput;
        return result;
    }
    const QJsonArray entries = evaluated.output.array();
    for (qsizetype at = 0; at < entries.size(); ++at) {
        const QJsonArray entry = entries.at(at).toArray();
        if (!entries.at(at).isArray() || !hasMarkerShape(entry)) {
            // The position counts from 0, and the entry is cut to 200 bytes. Markers appended
            // before the bad one stay in the result, so `loaded` has to be asked first.
            result.error = QStringLiteral("entry %1 is not [text, number, number, number, text]: %2")
                               .arg(at)
                               .arg(QString::fromUtf8(QJsonDocument(entry).toJson(QJsonDocument::Compact).left(200)));
            return result;
        }
        result.markers.append({entry.at(0).toString(), entry.at(1).toDouble(), entry.at(2).toDouble(),
                               entry.at(3).toDouble(), entry.at(4).toString()});
    }
    result.loaded = true;
    return result;
}
