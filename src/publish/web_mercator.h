#pragma once
// Positions on the map as the tiles see them: Web Mercator, the world a
// square from (0, 0) at its north-west corner to (1, 1), as Leaflet's tiles
// lay it out.

#include <cstdint>

struct MapPosition {
    double x = 0;
    double y = 0;
};

MapPosition projected(double latitude, double longitude);
double latitudeOf(double y);
double longitudeOf(double x);

// The tile (or region) index at `zoom` along one axis of the position,
// kept inside the world.
std::uint32_t tileIndex(double coordinate, int zoom);

// Whether the page can draw a place there: a latitude within ±90 and a
// longitude within ±180, as the page decides for locs.js.
bool isOnTheMap(double latitude, double longitude);
