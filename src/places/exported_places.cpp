/*
 * Goes through the groups by index and through their members in stored order, reads both
 * coordinate texts of a place and keeps it only when both are in range. A kept entry points at its
 * place in the given groups, so those must outlive the result.
 */
#include "places/exported_places.h"

#include "records/coordinate_number.h"

#include <cmath>
#include <optional>

namespace {

// Read as the melding reads coordinates.
std::optional<double> coordinateWithin(QByteArrayView text, double limit)
{
    const std::optional<double> value = utf8CoordinateNumber(text);
    // The limit itself passes, so 90 and -180 are kept. NaN needs the isfinite test, because a
    // comparison with NaN is false and would let it through.
    if (!value || !std::isfinite(*value) || std::abs(*value) > limit)
        return std::nullopt;
    return value;
}

}

ExportedPlaces selectExportedPlaces(const PlaceGroups &groups)
{
    ExportedPlaces exported;
    exported.places.reserve(groups.places.size());
    for (std::size_t group = 0; group < groups.groupCount(); ++group) {
        for (const PlaceNumber number : groups.group(group)) {
            const StoredPlace &place = groups.places[number];
            const std::optional<double> latitude = coordinateWithin(place.latitude(), 90);
            const std::optional<double> longitude = coordinateWithin(place.longitude(), 180);
            if (latitude && longitude)
                exported.places.push_back({&place, *latitude, *longitude, group});
            else
                ++exported.leftOut;
        }
    }
    return exported;
}
