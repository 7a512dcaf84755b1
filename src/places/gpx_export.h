#pragma once
// The places as GPX 1.1: one wpt a place with lat and lon, its date as time
// (midnight UTC, since a place has a day and no hour), its title as name and
// its folder as desc, under a root that names its version and creator.

#include "places/exported_places.h"

#include <QIODevice>

bool writeGpx(QIODevice &device, const std::vector<ExportedPlace> &places);
