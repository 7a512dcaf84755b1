#pragma once
// The places an export writes: those of the melded and date-ordered groups
// whose coordinates can stand on a map, in group order and in date order
// within each group. A place whose latitude or longitude is no finite
// number, or lies outside -90..90 or -180..180, is left out and counted:
// no export puts a place at 0,0, or off the globe, because of a typo.

#include "records/place_groups.h"

#include <cstddef>
#include <vector>

struct ExportedPlace {
    const StoredPlace *place;
    double latitude;
    double longitude;
    std::size_t group; // the group's index, as in geofold's locs.js
};

struct ExportedPlaces {
    std::vector<ExportedPlace> places;
    std::size_t leftOut = 0;
};

ExportedPlaces selectExportedPlaces(const PlaceGroups &groups);
