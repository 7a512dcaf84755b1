#pragma once
// The tests' reference for the marker script: the whole text of "locs.js"
// built plainly, one QString, through the escapes' QString forms. geofold
// writes the script with writeMarkerScript(), whose bytes are built another
// way (straight as UTF-8, in pieces, on several threads); the tests and the
// whole-path fuzzer hold those bytes against this text, so that a fault of
// either shows as a difference.

#include "records/place_groups.h"
#include "script/marker_script.h"

#include <QString>

QString buildMarkerScript(const PlaceGroups &groups, const MarkerScriptOptions &options);
