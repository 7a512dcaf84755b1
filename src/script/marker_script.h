#pragma once
// The text of "locs.js": one `mymarkers` entry per group of groupList, in
// list order, each holding the lead record's title and coordinates and an
// HTML label with a block for every member. Reads groupList, the records and
// runSettings.fileUrlPrefix; changes nothing.

#include <QIODevice>
#include <QString>

QString buildMarkerScript();

// Writes the UTF-8 bytes of buildMarkerScript() in bounded chunks, so the
// whole script never has to sit in memory at once. False when a write fails.
bool writeMarkerScript(QIODevice &device);
