#pragma once
// Runs one of the JavaScript checks in tests/js with node and returns what
// it printed as JSON, so that "locs.js" is judged by a real JavaScript
// engine rather than by string comparison.

#include <QJsonDocument>
#include <QString>
#include <QStringList>

struct NodeResult {
    bool ran = false;        // node started and exited 0
    QString errorOutput;     // node's standard error, for failure messages
    QJsonDocument output;    // the JSON the script printed
};

bool nodeAvailable();
NodeResult runNodeScript(const QString &scriptName, const QStringList &arguments);

// Evaluates a marker script in a fresh context and returns `mymarkers`.
NodeResult loadMarkers(const QString &scriptPath);
