#pragma once
// Runs one of the JavaScript checks in tests/js with node and returns what
// it printed as JSON, so that "locs.js" is judged by a real JavaScript
// engine rather than by string comparison.

#include <QJsonDocument>
#include <QList>
#include <QString>
#include <QStringList>

struct NodeResult {
    bool ran = false;        // node started and exited 0
    QString errorOutput;     // node's standard error, for failure messages
    QJsonDocument output;    // the JSON the script printed
};

bool nodeAvailable();
NodeResult runNodeScript(const QString &scriptName, const QStringList &arguments);

// One entry of `mymarkers`: the lead's title and coordinates, the number
// the writer puts before the label, and the label's HTML text.
struct LoadedMarker {
    QString title;
    double latitude = 0;
    double longitude = 0;
    double number = 0;
    QString label;
};

struct LoadedMarkers {
    bool loaded = false; // node ran the script and every entry had the marker's shape
    QString error;       // why not, for failure messages
    QList<LoadedMarker> markers;

    // The titles in script order; when the script did not load, one line
    // saying why, so that a comparison with the expected titles fails with
    // the reason in view.
    QStringList titles() const;
};

// Evaluates a marker script in a fresh node context and returns `mymarkers`,
// each entry of which must be [text, number, number, number, text].
LoadedMarkers loadMarkers(const QString &scriptPath);
