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
#include "parallel/uninitialized_vector.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <span>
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
    // threshold is positive, possibly infinite. Built on `threads` threads.
    ProximityIndex(std::span<const PlacePoint> places, std::span<const std::uint32_t> indexed, double thresholdKm,
                   unsigned threads);

    // Finds, on `threads` threads, where the visits of the indexed places
    // will begin in each row, so that takeCandidates need not search. That
    // depends on the sorted longitudes alone, never on what was taken.
    void planVisits(std::span<const PlacePoint> places, unsigned threads);

    // Finds, on `threads` threads, the places that no window but their own
    // holds and whose own window holds no other place: each is a group of
    // its own in any order of leads, so a loop over the leads can pass over
    // them without a visit (isLone). They stay in the index, where no visit
    // reaches them. Needs planVisits; finds none where a visit was not
    // planned.
    void findLonePlaces(unsigned threads);
    bool isLone(std::uint32_t place) const { return !lonePlaces.empty() && lonePlaces[place] != 0; }

    // The indexed places in regions that no window crosses: every place in
    // the window of a place of one region belongs to that region, so the
    // regions can be melded apart. `places` holds each region's places in
    // ascending order, region after region, each ending where `ends` says.
    // Needs planVisits, and uses the plan up: afterwards takeCandidates
    // searches as if there had been none. When a visit was not planned (a
    // window over more rows), all places are one region.
    struct Regions {
        std::vector<std::uint32_t> places;
        std::vector<std::uint32_t> ends;

        std::size_t count() const { return ends.size(); }
        std::span<const std::uint32_t> placesOf(std::size_t region) const
        {
            const std::uint32_t begin = region == 0 ? 0 : ends[region - 1];
            return {places.data() + begin, ends[region] - begin};
        }
    };
    Regions regions(unsigned threads);

    // Calls `takes(place, point)` for every place left in the index that may
    // lie closer than the threshold to `lead`, the point of place `leadPlace`
    // (an indexed lead among them), in no particular order, and removes the
    // place when it returns true.
    template <typename Takes>
    void takeCandidates(std::uint32_t leadPlace, PlacePoint lead, Takes &&takes);

    // Asks for the entries where the planned visit of `place` begins, so
    // that a loop over leads in their own order, which is not the index's,
    // need not wait for them. Nothing for a place without a planned visit,
    // or a lone one, which needs none.
    void prefetchVisit(std::uint32_t place) const
    {
        if (visits.empty() || isLone(place))
            return;
        const Visit &visit = visits[place];
        for (std::uint32_t row = 0; row < visit.rowCount && row < plannedRowsMost; ++row)
            if (visit.rowsWithEntries & (1u << row))
                __builtin_prefetch(&entries[visit.firstEntries[row]]);
    }

private:
    struct Entry {
        PlacePoint point;
        std::uint32_t place;
        // Itself while the place is in the index, otherwise a later entry to
        // look at (the end entry is always there), so that removed places are
        // skipped without being looked at again.
        std::uint32_t nextLeft;

        // The longitude as the windows compare it.
        double scaledLongitude() const { return point.longitude * degreesToRadians; }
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

    // A planned visit: the rows from firstRow on, the entry each begins at,
    // and the window's highest longitude. Windows over more rows than this
    // (thresholds of a good part of the globe) are not planned.
    static constexpr std::uint32_t plannedRowsMost = 3;
    static constexpr std::uint32_t unplanned = plannedRowsMost + 1;
    // Where a planned visit's windows end in its rows.
    using WindowEnds = std::uint32_t[plannedRowsMost];
    struct Visit {
        double high;
        std::uint32_t firstRow = 0;
        std::uint32_t rowCount = unplanned;
        std::uint32_t firstEntries[plannedRowsMost];
        // Bit r is set when row r held entries in the window when planned:
        // places only ever leave, so a lead need not look at the others.
        // A lone place's visit then reads its own entry only.
        std::uint8_t rowsWithEntries = 0;
    };

    // Orders the entries by row and makes the rows; counting returns false
    // when the rows are too many to count into.
    void gatherRowsBySorting(std::span<Entry> indexed, unsigned threads);
    bool gatherRowsByCounting(std::span<const PlacePoint> places, std::span<const std::uint32_t> indexed,
                              unsigned threads);
    Window windowAround(PlacePoint lead) const;
    std::uint32_t firstRowFrom(std::int64_t key) const;
    // The same, looked for first at `hint` and its neighbours.
    std::uint32_t firstRowFromNear(std::int64_t key, std::uint32_t hint) const;
    // The visit of `lead`, searched from where `previous` began if that is
    // in the same rows.
    Visit visitOf(PlacePoint lead, const Visit &previous) const;
    // The visits are kept by place, in another order than the entries: a
    // loop over the entries asks for the visit a few entries ahead, so that
    // it does not wait for the memory.
    void prefetchVisitAhead(std::size_t entry, std::size_t end) const;
    template <typename Holds>
    std::uint32_t firstFailingFrom(std::uint32_t from, std::uint32_t end, const Holds &holds) const;
    // The same from [begin, end), looked for first at `hint`, which lies in
    // it or at its end.
    template <typename Holds>
    std::uint32_t firstFailingNear(std::uint32_t begin, std::uint32_t end, std::uint32_t hint,
                                   const Holds &holds) const;
    std::uint32_t firstInWindowNear(const Row &row, double low, std::uint32_t hint) const;
    // Where the window from `first` ends in `row`, looked for first at `hint`.
    std::uint32_t endOfWindowNear(const Row &row, std::uint32_t first, double high, std::uint32_t hint) const;
    template <typename VisitEntry>
    bool forEachPlannedVisit(unsigned threads, const VisitEntry &visitEntry) const;
    bool countWindow(std::uint32_t entry, const Visit &visit, const WindowEnds &windowEnds,
                     UninitializedVector<std::atomic<std::int32_t>> &windowEdges) const;
    void markLonePlaces(const UninitializedVector<std::atomic<std::int32_t>> &windowEdges,
                        const UninitializedVector<std::uint8_t> &holdsOthers, unsigned threads);
    std::vector<std::uint32_t> runStarts(unsigned threads) const;
    template <typename Takes>
    void takeFromRow(const Row &row, std::uint32_t first, double high, Takes &takes);
    std::uint32_t firstInWindow(const Row &row, double low) const;
    std::int64_t rowKey(double scaledLatitude) const;
    std::uint32_t firstLeftFrom(std::uint32_t entry);
    void removeEntry(std::uint32_t entry) { entries[entry].nextLeft = entry + 1; }

    double windowRadians;
    double rowHeight;
    std::vector<Row> rows;
    // Sorted by row, then by longitude; one end entry more.
    UninitializedVector<Entry> entries;
    // By place number, once planned.
    UninitializedVector<Visit> visits;
    // By place number, once looked for: 1 for a lone place.
    UninitializedVector<std::uint8_t> lonePlaces;
};

template <typename Takes>
void ProximityIndex::takeFromRow(const Row &row, std::uint32_t first, double high, Takes &takes)
{
    for (std::uint32_t entry = firstLeftFrom(first);
         entry < row.end && entries[entry].scaledLongitude() <= high;
         entry = firstLeftFrom(entry + 1)) {
        if (takes(entries[entry].place, entries[entry].point))
            removeEntry(entry);
    }
}

template <typename Takes>
void ProximityIndex::takeCandidates(std::uint32_t leadPlace, PlacePoint lead, Takes &&takes)
{
    if (!visits.empty() && visits[leadPlace].rowCount != unplanned) {
        const Visit &visit = visits[leadPlace];
        for (std::uint32_t row = 0; row < visit.rowCount; ++row)
            if (visit.rowsWithEntries & (1u << row))
                takeFromRow(rows[visit.firstRow + row], visit.firstEntries[row], visit.high, takes);
        return;
    }
    const Window window = windowAround(lead);
    for (auto row = rows.begin() + firstRowFrom(window.firstRow); row != rows.end() && row->key <= window.lastRow;
         ++row)
        takeFromRow(*row, firstInWindow(*row, window.low), window.high, takes);
}
