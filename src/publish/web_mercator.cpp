/*
 * Goes from degrees to the unit square and back by closed formulas: latitudeOf and longitudeOf
 * undo projected, and tileIndex scales either coordinate by 2^zoom to number its tile.
 */
#include "publish/web_mercator.h"

#include <algorithm>
#include <cmath>
#include <numbers>

MapPosition projected(double latitude, double longitude)
{
    const double sine = std::sin(latitude * std::numbers::pi / 180);
    const double y = 0.5 - 0.25 * std::log((1 + sine) / (1 - sine)) / std::numbers::pi;
    // The poles lie at infinity; the map ends where Mercator's square does.
    return {longitude / 360 + 0.5, std::isnan(y) ? 0.0 : std::clamp(y, 0.0, 1.0)};
}

double latitudeOf(double y)
{
    return 360 / std::numbers::pi * std::atan(std::exp((1 - 2 * y) * std::numbers::pi)) - 90;
}

double longitudeOf(double x)
{
    return (x - 0.5) * 360;
}

std::uint32_t tileIndex(double coordinate, int zoom)
{
    const double side = std::ldexp(1.0, zoom);
    const double index = std::floor(coordinate * side);
    // A coordinate of exactly 1, as longitude 180 gives, comes to 8 at zoom 3; the clamp makes it
    // 7, the last tile.
    return std::uint32_t(std::clamp(index, 0.0, side - 1));
}

bool isOnTheMap(double latitude, double longitude)
{
    return std::isfinite(latitude) && std::isfinite(longitude) && latitude >= -90 && latitude <= 90
        && longitude >= -180 && longitude <= 180;
}
