#pragma once
// The places as an RFC 7946 GeoJSON FeatureCollection: one Feature a place,
// a Point in longitude, latitude order and the properties title, date (ISO
// 8601 or null), folder, picture (or null) and group. Every text goes
// through QJsonDocument, which escapes what JSON needs escaped.

#include "places/exported_places.h"

#include <QIODevice>

// Written feature by feature, one a line; false when a write fails.
bool writeGeoJson(QIODevice &device, const std::vector<ExportedPlace> &places);
