#include "grouping/proximity_index.h"

#include "grouping/distance.h"

#include <algorithm>
#include <cmath>

namespace {

// Row keys stay exact integers below this.
constexpr double rowKeyLimit = 0x1p60;
// Narrower rows would hold one place each anyway.
constexpr double smallestRowHeight = 1e-12;
// Relative slack far above the few roundings of distanceKm and of the window
// arithmetic, so that no window can be too narrow by a last bit.
constexpr double slack = 1e-9;

struct Span {
    double low;
    double high;
};

// The largest |latitude difference| and |cos · longitude difference|, in
// radians as distanceKm rounds them, that can give a distance below the
// threshold. Above 1e-150 the squares are normal numbers and distanceKm is
// within a few roundings of R times either term; below it the floor covers.
double windowFor(double thresholdKm)
{
    return thresholdKm / earthRadiusKm * (1 + slack) + 1e-150;
}

// Every value whose exact distance from `center` is below `halfWidth` lies
// within the span, with the rounding of the span's own ends accounted for.
Span spanAround(double center, double halfWidth)
{
    const double margin = halfWidth * (1 + slack) + std::abs(center) * 1e-15;
    return {center - margin, center + margin};
}

struct Entry {
    std::int64_t row;
    double scaledLongitude;
    std::uint32_t place;
};

}

ProximityIndex::ProximityIndex(const std::vector<PlacePoint> &places, const std::vector<std::uint32_t> &indexed,
                               double thresholdKm)
    : windowRadians(windowFor(thresholdKm))
    , rowHeight(std::isfinite(windowRadians) ? std::max(windowRadians, smallestRowHeight) : 1.0)
{
    std::vector<Entry> entries;
    entries.reserve(indexed.size());
    for (const std::uint32_t place : indexed) {
        const PlacePoint &point = places[place];
        entries.push_back({rowKey(point.latitude * degreesToRadians), point.longitude * degreesToRadians, place});
    }
    std::sort(entries.begin(), entries.end(), [](const Entry &a, const Entry &b) {
        if (a.row != b.row)
            return a.row < b.row;
        if (a.scaledLongitude != b.scaledLongitude)
            return a.scaledLongitude < b.scaledLongitude;
        return a.place < b.place;
    });

    const auto count = static_cast<std::uint32_t>(entries.size());
    scaledLongitudeAt.resize(count);
    placeAt.resize(count);
    nextLeft.resize(count + 1);
    positionOf.assign(places.size(), count);
    for (std::uint32_t position = 0; position < count; ++position) {
        const Entry &entry = entries[position];
        scaledLongitudeAt[position] = entry.scaledLongitude;
        placeAt[position] = entry.place;
        nextLeft[position] = position;
        positionOf[entry.place] = position;
        if (rows.empty() || rows.back().key != entry.row)
            rows.push_back({entry.row, position, position});
        rows.back().end = position + 1;
    }
    nextLeft[count] = count;
}

void ProximityIndex::remove(std::uint32_t place)
{
    const std::uint32_t position = positionOf[place];
    nextLeft[position] = position + 1;
}

void ProximityIndex::collectCandidates(PlacePoint lead, std::vector<std::uint32_t> &candidates)
{
    const double scaledLatitude = lead.latitude * degreesToRadians;
    const double scaledLongitude = lead.longitude * degreesToRadians;
    const Span latitudeSpan = spanAround(scaledLatitude, windowRadians);
    // distanceKm multiplies the longitude difference by this cosine; near a
    // pole it is tiny and the span covers the whole row.
    const double cosine = std::abs(std::cos(scaledLatitude));
    const Span longitudeSpan = spanAround(scaledLongitude, windowRadians / cosine * (1 + slack));

    const std::int64_t lastRow = rowKey(latitudeSpan.high);
    auto row = std::lower_bound(rows.begin(), rows.end(), rowKey(latitudeSpan.low),
                                [](const Row &row, std::int64_t key) { return row.key < key; });
    for (; row != rows.end() && row->key <= lastRow; ++row) {
        const auto first = std::lower_bound(scaledLongitudeAt.begin() + row->begin,
                                            scaledLongitudeAt.begin() + row->end, longitudeSpan.low);
        auto position = firstLeftFrom(static_cast<std::uint32_t>(first - scaledLongitudeAt.begin()));
        while (position < row->end && scaledLongitudeAt[position] <= longitudeSpan.high) {
            candidates.push_back(placeAt[position]);
            position = firstLeftFrom(position + 1);
        }
    }
}

std::int64_t ProximityIndex::rowKey(double scaledLatitude) const
{
    // Clamping keeps the key monotonic in the latitude, so that windows stay
    // supersets even for coordinates far outside the globe.
    const double row = std::clamp(std::floor(scaledLatitude / rowHeight), -rowKeyLimit, rowKeyLimit);
    return static_cast<std::int64_t>(row);
}

std::uint32_t ProximityIndex::firstLeftFrom(std::uint32_t position)
{
    while (nextLeft[position] != position) {
        nextLeft[position] = nextLeft[nextLeft[position]];
        position = nextLeft[position];
    }
    return position;
}
