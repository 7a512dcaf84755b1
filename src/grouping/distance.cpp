#include "grouping/distance.h"

#include <cmath>

double distanceKm(double latitude1, double longitude1, double latitude2, double longitude2)
{
    // Identical points are 0 apart even where the formula would give NaN
    // (infinite coordinates).
    if (latitude1 == latitude2 && longitude1 == longitude2)
        return 0;
    // Each coordinate is scaled before subtracting; the melding's candidate
    // windows rely on this exact rounding.
    const double latitudeDelta = latitude1 * degreesToRadians - latitude2 * degreesToRadians;
    const double longitudeDelta = longitude1 * degreesToRadians - longitude2 * degreesToRadians;
    const double scale = std::cos(latitude1 * degreesToRadians);
    const double east = scale * longitudeDelta;
    return earthRadiusKm * std::sqrt(latitudeDelta * latitudeDelta + east * east);
}
