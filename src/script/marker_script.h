#pragma once
// The text of "locs.js": one `mymarkers` entry per group, in group order,
// each holding the lead's title and coordinates and an HTML label with a
// block for every member. Reads the groups; changes nothing.

#include "records/place_groups.h"

#include <QIODevice>
#include <QString>

struct MarkerScriptOptions {
    // Whether the records' links are absolute paths or paths below the scan root.
    bool absoluteLinks = true;
    // Whether absolute links are written as "file://" addresses.
    bool fileUrlPrefix = true;
};

QString buildMarkerScript(const PlaceGroups &groups, const MarkerScriptOptions &options);

// Writes the UTF-8 bytes of buildMarkerScript() in bounded chunks, so the
// whole script never has to sit in memory at once. False when a write fails.
bool writeMarkerScript(QIODevice &device, const PlaceGroups &groups, const MarkerScriptOptions &options);
