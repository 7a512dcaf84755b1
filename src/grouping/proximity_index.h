#pragma once
// Proposes the places that may lie closer than the threshold to a lead
// place, so that the melding measures only those with distanceKm instead
// of every later place. The proposals are a superset: every place that
// distanceKm, with all its rounding, puts closer than the threshold to the
// lead is among them. Places leave the index once they have led or melded.
//
// Layout: rows of scaled latitude (as distanceKm scales it) about one
// threshold high, each row sorted by scaled longitude. A lead looks at the
// rows its latitude window touches and, in each, at the run of longitudes
// its longitude window covers; that window widens with 1/cos(latitude) and
// has no bound at the poles, where it takes the whole row.

#include <cstdint>
#include <vector>

// A place's coordinates in degrees, both finite.
struct PlacePoint {
    double latitude = 0;
    double longitude = 0;
};

class ProximityIndex {
public:
    // Indexes the places whose numbers are listed in `indexed`; `places`
    // holds the points of all places, indexed or not, by number. The
    // threshold is positive, possibly infinite.
    ProximityIndex(const std::vector<PlacePoint> &places, const std::vector<std::uint32_t> &indexed,
                   double thresholdKm);

    void remove(std::uint32_t place);

    // Appends to `candidates` every place left in the index that may lie
    // closer than the threshold to `lead`, in no particular order.
    void collectCandidates(PlacePoint lead, std::vector<std::uint32_t> &candidates);

private:
    struct Row {
        std::int64_t key;
        std::uint32_t begin;
        std::uint32_t end;
    };

    std::int64_t rowKey(double scaledLatitude) const;
    std::uint32_t firstLeftFrom(std::uint32_t position);

    double windowRadians;
    double rowHeight;
    std::vector<Row> rows;
    // By position: places sorted by row, then by scaled longitude.
    std::vector<double> scaledLongitudeAt;
    std::vector<std::uint32_t> placeAt;
    // By position: itself while the place there is in the index, otherwise
    // a later position to look at (with one always-present end position), so
    // that removed places are skipped without being looked at again.
    std::vector<std::uint32_t> nextLeft;
    // By place number.
    std::vector<std::uint32_t> positionOf;
};
