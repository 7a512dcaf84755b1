#pragma once
// The text of "locs.js": one `mymarkers` entry per group of groupList.

#include <QIODevice>
#include <QString>

QString buildMarkerScript();

// Writes the UTF-8 bytes of buildMarkerScript() group by group, so the
// whole script never has to sit in memory at once. False when a write fails.
bool writeMarkerScript(QIODevice &device);
