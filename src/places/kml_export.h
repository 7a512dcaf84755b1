#pragma once
// The places as a KML 2.2 Document: one Folder a group, named after its
// first place, and in it one Placemark a place with its name, its date as
// TimeStamp/when, its folder, picture (when it has one) and group as
// ExtendedData, and a Point whose coordinates are longitude,latitude.

#include "places/exported_places.h"

#include <QIODevice>

bool writeKml(QIODevice &device, const std::vector<ExportedPlace> &places);
