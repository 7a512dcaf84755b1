#pragma once
// Proposes the places that may lie closer than the threshold to a lead
// place, so that the melding measures only those with distanceKm instead
// of every later place. The proposals are a superset: every place that
// distanceKm, with all its rounding, puts closer than the threshold to the
// lead is among them. A place leaves the index when a lead's visit takes it.
//
// Layout: rows of scaled latitude (as distanceKm scales it) about one
// threshold high, each row sorted by scaled longitude. A lead looks at the
// rows its latitude window touches and, in each, at the longitudes its
// longitude window covers; that window widens with 1/cos(latitude) and has
// no bound at the poles, where it takes the whole row.
//
// The index's words:
// - entry: an indexed place with its point, in its row; it is skipped once
//   a visit has taken its place.
// - row: the entries of one band of scaled latitude, sorted by longitude.
// - window: what may lie closer than the threshold to a place: a span of
//   rows and, in each, a span of scaled longitudes, so a run of entries.
// - visit: a lead's look at the entries of its window; a planned visit
//   (VisitPlan) knows where its window begins in each row, found ahead.
// - run: neighbouring entries of one row that windows join: two neighbours
//   belong to one run when some window holds both.
// - region: runs joined by windows that reach into other rows; no window
//   holds places of two regions, so regions can be melded apart.
// - lone: a place that no window but its own holds, and whose own holds no
//   other place: a group of its own in any order of leads.

#include "grouping/distance.h"
#include "parallel/uninitialized_vector.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <span>
#include <utility>
#include <vector>

// A place's coordinates in degrees, both finite.
struct PlacePoint {
    double latitude = 0;
    double longitude = 0;
};

class ProximityIndex {
    struct Entry;
    struct Row;
    struct Window;
    struct Visit;

public:
    // Indexes the places whose numbers are listed in `indexed`; `places`
    // holds the points of all places, indexed or not, by number. The
    // threshold is positive, possibly infinite. Built on `threads` threads.
    ProximityIndex(std::span<const PlacePoint> places, std::span<const std::uint32_t> indexed, double thresholdKm,
                   unsigned threads);

    // Where the visit of every indexed place begins in each row, so that a
    // visit need not search. It depends on the sorted longitudes alone, never
    // on what was taken, and holds an item for every place of `places`.
    class VisitPlan {
    public:
        // Whether every window lies in few enough rows to be planned; the
        // lone places and the regions are found only then.
        bool everyVisitPlanned() const { return allPlanned; }

    private:
        friend class ProximityIndex;
        UninitializedVector<Visit> visits; // by place number
        bool allPlanned = false;
    };
    VisitPlan planVisits(std::span<const PlacePoint> places, unsigned threads) const;

    // The lone places, by place number: a loop over the leads can pass over
    // them without a visit. They stay in the index, where no visit reaches
    // them. None when not every visit was planned.
    class LonePlaces {
    public:
        bool isLone(std::uint32_t place) const { return found && byPlace[place] != 0; }

    private:
        friend class ProximityIndex;
        bool found = false;
        UninitializedVector<std::uint8_t> byPlace; // 1 for a lone place, once found
    };
    LonePlaces findLonePlaces(const VisitPlan &plan, unsigned threads) const;

    // The indexed places in regions: `places` holds each region's places in
    // ascending order, region after region, each ending where `ends` says.
    // When not every visit was planned (windows over more rows), all places
    // are one region.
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
    // The regions are found in three steps: the runs and the pairs of runs
    // that windows join across rows (joinRuns, which alone needs the plan,
    // so that the caller may release it before the others), the union of
    // joined runs, and the places gathered by region (regionsOf).
    struct JoinedRuns {
        bool everyVisitPlanned = false;
        // For every entry, the first entry of its run.
        std::vector<std::uint32_t> runStarts;
        // Pairs of runs, named by their first entries, to be united; a list
        // for each range of entries.
        std::vector<std::vector<std::pair<std::uint32_t, std::uint32_t>>> joins;
    };
    JoinedRuns joinRuns(const VisitPlan &plan, unsigned threads) const;
    Regions regionsOf(const JoinedRuns &runs) const;
    Regions regions(const VisitPlan &plan, unsigned threads) const { return regionsOf(joinRuns(plan, threads)); }

    // Calls `takes(place, point)` for every place left in the index that may
    // lie closer than the threshold to `lead` (an indexed lead among them),
    // in no particular order, and removes the place when it returns true.
    // The lead's window is searched for in the rows.
    template <typename Takes>
    void takeCandidates(PlacePoint lead, Takes &&takes);
    // The same for the lead that is place `leadPlace`, through its visit in
    // `plan` where that was planned.
    template <typename Takes>
    void takeCandidates(const VisitPlan &plan, std::uint32_t leadPlace, PlacePoint lead, Takes &&takes);

    // Asks for the entries where the planned visit of `place` begins, so
    // that a loop over leads in their own order, which is not the index's,
    // need not wait for them. Nothing for a visit that was not planned.
    void prefetchVisit(const VisitPlan &plan, std::uint32_t place) const
    {
        const Visit &visit = plan.visits[place];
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
    void prefetchVisitAhead(const VisitPlan &plan, std::size_t entry, std::size_t end) const;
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
    void forEachPlannedVisit(const VisitPlan &plan, unsigned threads, const VisitEntry &visitEntry) const;
    bool countWindow(std::uint32_t entry, const Visit &visit, const WindowEnds &windowEnds,
                     UninitializedVector<std::atomic<std::int32_t>> &windowEdges) const;
    UninitializedVector<std::uint8_t> markLonePlaces(const UninitializedVector<std::atomic<std::int32_t>> &windowEdges,
                                                     const UninitializedVector<std::uint8_t> &holdsOthers,
                                                     std::size_t placeCount, unsigned threads) const;
    std::vector<std::uint32_t> runStarts(const VisitPlan &plan, unsigned threads) const;
    std::vector<std::vector<std::pair<std::uint32_t, std::uint32_t>>>
    runsJoinedAcrossRows(const VisitPlan &plan, const std::vector<std::uint32_t> &starts, unsigned threads) const;
    std::vector<std::uint32_t> regionRootOfPlaces(const JoinedRuns &runs) const;
    Regions gatherByRegion(std::vector<std::uint32_t> regionOfPlace) const;
    Regions oneRegion() const;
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
void ProximityIndex::takeCandidates(PlacePoint lead, Takes &&takes)
{
    const Window window = windowAround(lead);
    for (auto row = rows.begin() + firstRowFrom(window.firstRow); row != rows.end() && row->key <= window.lastRow;
         ++row)
        takeFromRow(*row, firstInWindow(*row, window.low), window.high, takes);
}

template <typename Takes>
void ProximityIndex::takeCandidates(const VisitPlan &plan, std::uint32_t leadPlace, PlacePoint lead, Takes &&takes)
{
    const Visit &visit = plan.visits[leadPlace];
    if (visit.rowCount == unplanned) {
        takeCandidates(lead, takes);
        return;
    }
    for (std::uint32_t row = 0; row < visit.rowCount; ++row)
        if (visit.rowsWithEntries & (1u << row))
            takeFromRow(rows[visit.firstRow + row], visit.firstEntries[row], visit.high, takes);
}
