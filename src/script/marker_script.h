#pragma once
// The text of "locs.js": one `mymarkers` entry per group, in group order,
// each holding the lead's title and coordinates and an HTML label with a
// block for every member. Reads the groups; changes nothing.

#include "records/growing_groups.h"
#include "records/place_groups.h"

#include <QIODevice>
#include <QString>

struct MarkerScriptOptions {
    // Whether the records' links are absolute paths or paths below the scan root.
    bool absoluteLinks = true;
    // Whether absolute links are written as "file://" addresses.
    bool fileUrlPrefix = true;
    // The threads that build entries while the script is written; 0 for
    // as many as the process may run on. The bytes are the same for any.
    unsigned threads = 0;
    // As LinkForm's: the address relative links are put below, if any.
    QString relativeBase = QString();
};

// Every entry's fourth field, between the lead's coordinates and the label:
// the same 2 in each entry, written by entry_bytes.cpp. The map page has no
// use for it and reads past it (entryField.fixedTwo in examples/map/places.js).
inline constexpr char entryFixedField[] = "2";

// Writes the script as UTF-8 in bounded pieces, so the whole script never
// has to sit in memory at once, building the entries of later pieces on
// other threads while earlier ones are written. False when a write fails.
bool writeMarkerScript(QIODevice &device, const PlaceGroups &groups, const MarkerScriptOptions &options);
// The same for groups still being formed: each piece is built once its
// groups are finished. With one thread, `groups` must be finished already.
bool writeMarkerScript(QIODevice &device, const GrowingGroups &groups, const MarkerScriptOptions &options);
