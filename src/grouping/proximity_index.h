#pragma once
// Proposes the places that may lie closer than the threshold to a lead
// place, so that the melding measures only those with distanceKm instead
// of every later place. The proposals are a superset: every place that
// distanceKm, with all its rounding, puts closer than the threshold to the
// lead is among them. A place leaves the index when a lead's visit takes it.
//
// Layout: rows of scaled latitude (as distanceKm scales it) about one
// threshold high, each row sorted by scaled longitude. A lead looks at the
// rows its latitude window touches and, in each, at the run of longitudes
// its longitude window covers; that window widens with 1/cos(latitude) and
// has no bound at the poles, where it takes the whole row.

#include "grouping/distance.h"

#include <algorithm>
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

    // Calls `takes(place, point)` for every place left in the index that may
    // lie closer than the threshold to `lead` (an indexed lead among them),
    // in no particular order, and removes the place when it returns true.
    template <typename Takes>
    void takeCandidates(PlacePoint lead, Takes &&takes);

private:
    struct Entry {
        PlacePoint point;
        std::uint32_t place;
        // Itself while the place is in the index, otherwise a later entry to
        // look at (the end entry is always there), so that removed places are
        // skipped without being looked at again.
        std::uint32_t nextLeft;
    };
    struct Row {
        std::int64_t key;
        std::uint32_t begin;
        std::uint32_t end;
    };
    // What a lead's windows cover: the rows from firstRow to lastRow, and in
    // each the entries whose scaled longitude lies from `low` to `high`.
    struct Window {
        std::int64_t firstRow;
        std::int64_t lastRow;
        double low;
        double high;
    };

    Window windowAround(PlacePoint lead) const;
    std::uint32_t firstInWindow(const Row &row, double low) const;
    std::int64_t rowKey(double scaledLatitude) const;
    std::uint32_t firstLeftFrom(std::uint32_t entry);
    void removeEntry(std::uint32_t entry) { entries[entry].nextLeft = entry + 1; }

    double windowRadians;
    double rowHeight;
    std::vector<Row> rows;
    // Sorted by row, then by longitude; one end entry more.
    std::vector<Entry> entries;
};

template <typename Takes>
void ProximityIndex::takeCandidates(PlacePoint lead, Takes &&takes)
{
    const Window window = windowAround(lead);
    auto row = std::lower_bound(rows.begin(), rows.end(), window.firstRow,
                                [](const Row &row, std::int64_t key) { return row.key < key; });
    for (; row != rows.end() && row->key <= window.lastRow; ++row) {
        for (std::uint32_t entry = firstLeftFrom(firstInWindow(*row, window.low));
             entry < row->end && entries[entry].point.longitude * degreesToRadians <= window.high;
             entry = firstLeftFrom(entry + 1)) {
            if (takes(entries[entry].place, entries[entry].point))
                removeEntry(entry);
        }
    }
}
