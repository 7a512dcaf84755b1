#include "grouping/proximity_index.h"

#include "parallel/parallel.h"
#include "parallel/parallel_sort.h"
#include "parallel/range_work.h"

#include <atomic>
#include <cmath>
#include <numeric>
#include <span>
#include <utility>

namespace {

// How many items ahead a loop asks for memory it will need.
constexpr std::size_t prefetchAhead = 8;
// Row keys stay exact integers below this.
constexpr double rowKeyLimit = 0x1p60;
// Narrower rows would hold one place each anyway.
constexpr double smallestRowHeight = 1e-12;
// Relative slack far above the few roundings of distanceKm and of the window
// arithmetic, so that no window can be too narrow by a last bit.
constexpr double slack = 1e-9;
// The rounding of a span's centre itself, relative to it: a few units in the
// last place (one is 2^-52, some 2.2e-16).
constexpr double centreRounding = 1e-15;
// However few the places, spans of this many rows are counted into: the
// parts' counts then take little room beside the entries.
constexpr std::size_t rowsAlwaysCounted = 4096;
// The region of a place that is not indexed.
constexpr std::uint32_t noRegion = std::uint32_t(-1);

// The largest |latitude difference| and |cos · longitude difference|, in
// radians as distanceKm rounds them, that can give a distance below the
// threshold. Above 1e-150 the squares are normal numbers and distanceKm is
// within a few roundings of R times either term; below it the floor covers.
double windowFor(double thresholdKm)
{
    return thresholdKm / earthRadiusKm * (1 + slack) + 1e-150;
}

struct Span {
    double low;
    double high;
};

// Every value whose exact distance from `center` is below `halfWidth` lies
// within the span, with the rounding of the span's own ends accounted for.
Span spanAround(double center, double halfWidth)
{
    const double margin = halfWidth * (1 + slack) + std::abs(center) * centreRounding;
    return {center - margin, center + margin};
}

}

ProximityIndex::ProximityIndex(std::span<const PlacePoint> places, std::span<const std::uint32_t> indexed,
                               double thresholdKm, unsigned threads)
    : windowRadians(windowFor(thresholdKm))
    , rowHeight(std::isfinite(windowRadians) ? std::max(windowRadians, smallestRowHeight) : 1.0)
{
    const auto count = static_cast<std::uint32_t>(indexed.size());
    // Every entry is written below, on all threads.
    entries = UninitializedVector<Entry>(count + 1);
    if (!gatherRowsByCounting(places, indexed, threads)) {
        forEachRange(count, threads, placesWorthAThread, [&](std::size_t begin, std::size_t end) {
            for (std::size_t entry = begin; entry < end; ++entry)
                entries[entry] = {places[indexed[entry]], indexed[entry], 0};
        });
        gatherRowsBySorting(std::span<Entry>(entries.data(), count), threads);
    }
    entries[count] = {{}, 0, count};
    // Each thread sorts the rows that begin in its range of entries.
    forEachRange(count, threads, placesWorthAThread, [&](std::size_t begin, std::size_t end) {
        auto row = std::lower_bound(rows.begin(), rows.end(), begin,
                                    [](const Row &row, std::size_t entry) { return row.begin < entry; });
        for (; row != rows.end() && row->begin < end; ++row) {
            std::sort(entries.begin() + row->begin, entries.begin() + row->end, [](const Entry &a, const Entry &b) {
                return a.point.longitude < b.point.longitude ||
                       (a.point.longitude == b.point.longitude && a.place < b.place);
            });
            for (std::uint32_t entry = row->begin; entry < row->end; ++entry)
                entries[entry].nextLeft = entry;
        }
    });
}

// Row keys grow with the latitude, so sorting by latitude gathers each row
// in one run, which is then sorted by longitude (the scaled longitudes,
// which the windows compare, grow with it too) and place: a total order,
// whatever order the equal latitudes came in.
void ProximityIndex::gatherRowsBySorting(std::span<Entry> indexed, unsigned threads)
{
    parallelSort(
        indexed, [](const Entry &a, const Entry &b) { return a.point.latitude < b.point.latitude; }, threads,
        placesWorthAThread);
    for (std::uint32_t entry = 0; entry < indexed.size(); ++entry) {
        const std::int64_t key = rowKey(indexed[entry].point.latitude * degreesToRadians);
        if (rows.empty() || rows.back().key != key)
            rows.push_back({key, entry, entry});
        rows.back().end = entry + 1;
    }
}

// The same rows without comparing, by a counting sort: when the keys span
// few rows (as for any threshold of a few kilometres, on a globe some ten
// thousand rows high), the places are counted into them, each thread
// counting its own range, and then put straight where their rows are. The rows' order within is
// set by the sort that follows. Touches no entry when it returns false.
bool ProximityIndex::gatherRowsByCounting(std::span<const PlacePoint> places, std::span<const std::uint32_t> indexed,
                                          unsigned threads)
{
    const std::size_t count = indexed.size();
    if (count == 0)
        return false;
    const auto keyOf = [&](std::uint32_t place) { return rowKey(places[place].latitude * degreesToRadians); };
    const std::size_t parts = rangeCount(count, threads, placesWorthAThread);
    std::vector<std::pair<std::int64_t, std::int64_t>> keysOfPart(parts);
    runParts(parts, [&](std::size_t part) {
        const std::size_t end = rangeBoundary(count, parts, part + 1);
        std::int64_t lowest = keyOf(indexed[rangeBoundary(count, parts, part)]);
        std::int64_t highest = lowest;
        for (std::size_t at = rangeBoundary(count, parts, part); at < end; ++at) {
            const std::int64_t key = keyOf(indexed[at]);
            lowest = std::min(lowest, key);
            highest = std::max(highest, key);
        }
        keysOfPart[part] = {lowest, highest};
    });
    std::int64_t lowest = keysOfPart[0].first;
    std::int64_t highest = keysOfPart[0].second;
    for (const auto &[partLowest, partHighest] : keysOfPart) {
        lowest = std::min(lowest, partLowest);
        highest = std::max(highest, partHighest);
    }
    // Wider spans would take more room for the parts' counts than a third
    // of what the entries take.
    const std::uint64_t span = std::uint64_t(highest) - std::uint64_t(lowest) + 1;
    if (span > (2 * count + rowsAlwaysCounted) / parts)
        return false;
    const auto slotOf = [&](std::uint32_t place) { return std::size_t(keyOf(place) - lowest); };
    // For each part, how many of its places fall in each row; then where
    // they go.
    std::vector<std::vector<std::uint32_t>> placeOfPart(parts, std::vector<std::uint32_t>(span, 0));
    runParts(parts, [&](std::size_t part) {
        std::vector<std::uint32_t> &counts = placeOfPart[part];
        const std::size_t end = rangeBoundary(count, parts, part + 1);
        for (std::size_t at = rangeBoundary(count, parts, part); at < end; ++at)
            ++counts[slotOf(indexed[at])];
    });
    std::uint32_t placed = 0;
    for (std::size_t slot = 0; slot < span; ++slot) {
        const std::uint32_t begin = placed;
        for (std::vector<std::uint32_t> &counts : placeOfPart)
            placed += std::exchange(counts[slot], placed);
        if (placed > begin)
            rows.push_back({lowest + std::int64_t(slot), begin, placed});
    }
    runParts(parts, [&](std::size_t part) {
        std::vector<std::uint32_t> &next = placeOfPart[part];
        const std::size_t end = rangeBoundary(count, parts, part + 1);
        for (std::size_t at = rangeBoundary(count, parts, part); at < end; ++at) {
            const std::uint32_t place = indexed[at];
            entries[next[slotOf(place)]++] = {places[place], place, 0};
        }
    });
    return true;
}

ProximityIndex::Window ProximityIndex::windowAround(PlacePoint lead) const
{
    const double scaledLatitude = lead.latitude * degreesToRadians;
    const Span latitudeSpan = spanAround(scaledLatitude, windowRadians);
    // distanceKm multiplies the longitude difference by this cosine; near a
    // pole it is tiny and the span covers the whole row.
    const double cosine = std::abs(std::cos(scaledLatitude));
    const Span longitudeSpan = spanAround(lead.longitude * degreesToRadians, windowRadians / cosine * (1 + slack));
    return {rowKey(latitudeSpan.low), rowKey(latitudeSpan.high), longitudeSpan.low, longitudeSpan.high};
}

std::uint32_t ProximityIndex::firstInWindow(const Row &row, double low) const
{
    const auto first = std::partition_point(entries.begin() + row.begin, entries.begin() + row.end,
                                            [low](const Entry &entry) { return entry.scaledLongitude() < low; });
    return static_cast<std::uint32_t>(first - entries.begin());
}

std::uint32_t ProximityIndex::firstRowFromNear(std::int64_t key, std::uint32_t hint) const
{
    // Neighbours in the index have windows that begin in the same row or
    // the one next to it.
    const auto isFirstFrom = [&](std::uint32_t row) {
        return row <= rows.size() && (row == rows.size() || rows[row].key >= key)
               && (row == 0 || rows[row - 1].key < key);
    };
    if (isFirstFrom(hint))
        return hint;
    if (isFirstFrom(hint + 1))
        return hint + 1;
    if (hint > 0 && isFirstFrom(hint - 1))
        return hint - 1;
    return firstRowFrom(key);
}

std::uint32_t ProximityIndex::firstRowFrom(std::int64_t key) const
{
    const auto row =
        std::lower_bound(rows.begin(), rows.end(), key, [](const Row &row, std::int64_t key) { return row.key < key; });
    return static_cast<std::uint32_t>(row - rows.begin());
}

// The first entry from `from` to `end` for which `holds` is false, `holds`
// being true up to some entry and false from there on, by a galloping
// search: steps of doubling length bracket it and a binary search finds it
// in the bracket, so that it costs little when it is near.
template <typename Holds>
std::uint32_t ProximityIndex::firstFailingFrom(std::uint32_t from, std::uint32_t end, const Holds &holds) const
{
    std::uint32_t low = from;
    std::uint32_t high = end;
    for (std::size_t step = 1; from + step - 1 < end; step *= 2) {
        const auto probe = std::uint32_t(from + step - 1);
        if (!holds(entries[probe])) {
            high = probe;
            break;
        }
        low = probe + 1;
    }
    return static_cast<std::uint32_t>(std::partition_point(entries.begin() + low, entries.begin() + high, holds)
                                      - entries.begin());
}

template <typename Holds>
std::uint32_t ProximityIndex::firstFailingNear(std::uint32_t begin, std::uint32_t end, std::uint32_t hint,
                                               const Holds &holds) const
{
    if (hint < end && holds(entries[hint]))
        return firstFailingFrom(hint + 1, end, holds);
    // The same steps from the hint backwards.
    std::uint32_t first = begin;
    std::uint32_t last = hint;
    for (std::size_t step = 1; hint - begin >= step; step *= 2) {
        if (holds(entries[hint - step])) {
            first = hint - step + 1;
            break;
        }
        last = hint - step;
    }
    return static_cast<std::uint32_t>(std::partition_point(entries.begin() + first, entries.begin() + last, holds)
                                      - entries.begin());
}

std::uint32_t ProximityIndex::firstInWindowNear(const Row &row, double low, std::uint32_t hint) const
{
    return firstFailingNear(row.begin, row.end, hint,
                            [low](const Entry &entry) { return entry.scaledLongitude() < low; });
}

std::uint32_t ProximityIndex::endOfWindowNear(const Row &row, std::uint32_t first, double high,
                                              std::uint32_t hint) const
{
    return firstFailingNear(first, row.end, std::clamp(hint, first, row.end),
                            [high](const Entry &entry) { return entry.scaledLongitude() <= high; });
}

void ProximityIndex::prefetchVisitAhead(const VisitPlan &plan, std::size_t entry, std::size_t end) const
{
    if (entry + prefetchAhead < end)
        __builtin_prefetch(&plan.visits[entries[entry + prefetchAhead].place]);
}

ProximityIndex::Visit ProximityIndex::visitOf(PlacePoint lead, const Visit &previous) const
{
    const Window window = windowAround(lead);
    Visit visit;
    visit.high = window.high;
    visit.firstRow = firstRowFromNear(window.firstRow, previous.firstRow);
    // The entries before this one in the index mostly have their visits
    // begin in the same rows, a little to the west: a search from there
    // stays in memory at hand.
    const bool nearPrevious = previous.rowCount != unplanned && previous.firstRow == visit.firstRow;
    std::uint32_t rowCount = 0;
    for (std::uint32_t row = visit.firstRow; row < rows.size() && rows[row].key <= window.lastRow; ++row) {
        if (rowCount == plannedRowsMost)
            return visit; // unplanned
        const std::uint32_t first = nearPrevious && rowCount < previous.rowCount
                                        ? firstInWindowNear(rows[row], window.low, previous.firstEntries[rowCount])
                                        : firstInWindow(rows[row], window.low);
        visit.firstEntries[rowCount] = first;
        if (first < rows[row].end && entries[first].scaledLongitude() <= window.high)
            visit.rowsWithEntries |= std::uint8_t(1u << rowCount);
        ++rowCount;
    }
    visit.rowCount = rowCount;
    return visit;
}

ProximityIndex::VisitPlan ProximityIndex::planVisits(std::span<const PlacePoint> places, unsigned threads) const
{
    VisitPlan plan;
    // Unplanned for the places that are not indexed.
    plan.visits = makeVectorOnThreads<Visit>(places.size(), threads, [](std::size_t) { return Visit{}; });
    const std::size_t count = entries.size() - 1;
    std::atomic<bool> allPlanned{true};
    forEachRange(count, threads, placesWorthAThread, [&](std::size_t begin, std::size_t end) {
        Visit previous;
        bool rangePlanned = true;
        for (std::size_t entry = begin; entry < end; ++entry) {
            prefetchVisitAhead(plan, entry, end);
            previous = visitOf(entries[entry].point, previous);
            plan.visits[entries[entry].place] = previous;
            rangePlanned = rangePlanned && previous.rowCount != unplanned;
        }
        if (!rangePlanned)
            allPlanned.store(false, std::memory_order_relaxed);
    });
    plan.allPlanned = allPlanned.load();
    return plan;
}

// Calls visitEntry(entry, its planned visit, where the visit's windows end
// in its rows) for every entry, on `threads` threads; every visit of `plan`
// is planned. Neighbours in the index have their windows end near each
// other, so each end is looked for from the last one's.
template <typename VisitEntry>
void ProximityIndex::forEachPlannedVisit(const VisitPlan &plan, unsigned threads, const VisitEntry &visitEntry) const
{
    const std::size_t count = entries.size() - 1;
    forEachRange(count, threads, placesWorthAThread, [&](std::size_t begin, std::size_t end) {
        WindowEnds windowEnds = {};
        std::uint32_t lastFirstRow = 0;
        for (std::size_t entry = begin; entry < end; ++entry) {
            prefetchVisitAhead(plan, entry, end);
            const Visit &visit = plan.visits[entries[entry].place];
            const bool nearLast = entry > begin && visit.firstRow == lastFirstRow;
            for (std::uint32_t row = 0; row < visit.rowCount; ++row) {
                const std::uint32_t first = visit.firstEntries[row];
                // A row that held no entry of the window when planned holds none.
                windowEnds[row] = visit.rowsWithEntries & (1u << row)
                                      ? endOfWindowNear(rows[visit.firstRow + row], first, visit.high,
                                                        nearLast ? windowEnds[row] : first)
                                      : first;
            }
            lastFirstRow = visit.firstRow;
            visitEntry(entry, visit, windowEnds);
        }
    });
}

ProximityIndex::LonePlaces ProximityIndex::findLonePlaces(const VisitPlan &plan, unsigned threads) const
{
    LonePlaces lone;
    if (!plan.everyVisitPlanned())
        return lone;
    const std::size_t count = entries.size() - 1;
    // Each window that holds more than its own place adds one to the count
    // of the windows that hold its entries, +1 where it begins in a row and
    // -1 where it ends there (a difference array), and marks its place as
    // holding others. Most windows hold their own place alone and count
    // nowhere.
    UninitializedVector<std::atomic<std::int32_t>> windowEdges =
        makeVectorOnThreads<std::atomic<std::int32_t>>(count, threads, [](std::size_t) { return 0; });
    UninitializedVector<std::uint8_t> holdsOthers =
        makeVectorOnThreads<std::uint8_t>(count, threads, [](std::size_t) { return 0; });
    forEachPlannedVisit(plan, threads, [&](std::size_t entry, const Visit &visit, const WindowEnds &windowEnds) {
        holdsOthers[entry] = countWindow(std::uint32_t(entry), visit, windowEnds, windowEdges);
    });
    lone.byPlace = markLonePlaces(windowEdges, holdsOthers, plan.visits.size(), threads);
    lone.found = true;
    return lone;
}

// Adds the window of `entry`, as planned in `visit`, to the counts of
// findLonePlaces where it holds more than `entry`; whether it does.
bool ProximityIndex::countWindow(std::uint32_t entry, const Visit &visit, const WindowEnds &windowEnds,
                                 UninitializedVector<std::atomic<std::int32_t>> &windowEdges) const
{
    struct Run {
        std::uint32_t begin;
        std::uint32_t end;
        std::uint32_t rowEnd;
    };
    Run runs[plannedRowsMost];
    std::uint32_t runCount = 0;
    bool othersHeld = false;
    for (std::uint32_t row = 0; row < visit.rowCount; ++row) {
        if (!(visit.rowsWithEntries & (1u << row)))
            continue;
        const Row &inRow = rows[visit.firstRow + row];
        const std::uint32_t first = visit.firstEntries[row];
        const std::uint32_t windowEnd = windowEnds[row];
        if (windowEnd <= first)
            continue;
        othersHeld = othersHeld || !(first == entry && windowEnd == entry + 1);
        runs[runCount++] = {first, windowEnd, inRow.end};
    }
    if (!othersHeld)
        return false;
    for (std::uint32_t run = 0; run < runCount; ++run) {
        windowEdges[runs[run].begin].fetch_add(1, std::memory_order_relaxed);
        // Each row is summed apart, from its first entry: an end at the
        // row's end would count in the next row.
        if (runs[run].end < runs[run].rowEnd)
            windowEdges[runs[run].end].fetch_sub(1, std::memory_order_relaxed);
    }
    return true;
}

// A window's entries lie in one row, one after another, so the prefix sum
// of the edges of a row up to an entry is how many counted windows hold it:
// a lone place is held by none, and its own holds no other. By place number,
// `placeCount` of them.
UninitializedVector<std::uint8_t>
ProximityIndex::markLonePlaces(const UninitializedVector<std::atomic<std::int32_t>> &windowEdges,
                               const UninitializedVector<std::uint8_t> &holdsOthers, std::size_t placeCount,
                               unsigned threads) const
{
    UninitializedVector<std::uint8_t> lonePlaces =
        makeVectorOnThreads<std::uint8_t>(placeCount, threads, [](std::size_t) { return 0; });
    forEachRange(rows.size(), threads, rowsWorthAThread, [&](std::size_t beginRow, std::size_t endRow) {
        for (std::size_t row = beginRow; row < endRow; ++row) {
            std::int32_t holdingWindows = 0;
            for (std::uint32_t entry = rows[row].begin; entry < rows[row].end; ++entry) {
                holdingWindows += windowEdges[entry].load(std::memory_order_relaxed);
                if (holdingWindows == 0 && !holdsOthers[entry])
                    lonePlaces[entries[entry].place] = 1;
            }
        }
    });
    return lonePlaces;
}

std::int64_t ProximityIndex::rowKey(double scaledLatitude) const
{
    // Clamping keeps the key monotonic in the latitude, so that windows stay
    // supersets even for coordinates far outside the globe.
    const double row = std::clamp(std::floor(scaledLatitude / rowHeight), -rowKeyLimit, rowKeyLimit);
    return static_cast<std::int64_t>(row);
}

// The entries left form a union-find of the removed ones with the next
// entry left, searched with path halving: each step points an entry past
// its successor.
std::uint32_t ProximityIndex::firstLeftFrom(std::uint32_t entry)
{
    while (entries[entry].nextLeft != entry) {
        entries[entry].nextLeft = entries[entries[entry].nextLeft].nextLeft;
        entry = entries[entry].nextLeft;
    }
    return entry;
}

// For every entry, the first entry of its run. Every visit of `plan` is
// planned.
std::vector<std::uint32_t> ProximityIndex::runStarts(const VisitPlan &plan, unsigned threads) const
{
    const std::size_t count = entries.size() - 1;
    // For each entry, the furthest end of the windows that begin there.
    std::vector<std::atomic<std::uint32_t>> furthestEnd(count);
    forEachPlannedVisit(plan, threads, [&](std::size_t, const Visit &visit, const WindowEnds &windowEnds) {
        for (std::uint32_t row = 0; row < visit.rowCount; ++row) {
            const std::uint32_t first = visit.firstEntries[row];
            const std::uint32_t windowEnd = windowEnds[row];
            if (windowEnd <= first + 1)
                continue;
            std::atomic<std::uint32_t> &furthest = furthestEnd[first];
            std::uint32_t known = furthest.load(std::memory_order_relaxed);
            while (known < windowEnd && !furthest.compare_exchange_weak(known, windowEnd, std::memory_order_relaxed)) {
            }
        }
    });
    std::vector<std::uint32_t> starts(count);
    forEachRange(rows.size(), threads, rowsWorthAThread, [&](std::size_t beginRow, std::size_t endRow) {
        for (std::size_t row = beginRow; row < endRow; ++row) {
            std::uint32_t start = rows[row].begin;
            std::uint32_t joinedUpTo = 0;
            for (std::uint32_t entry = rows[row].begin; entry < rows[row].end; ++entry) {
                if (entry >= joinedUpTo)
                    start = entry;
                starts[entry] = start;
                joinedUpTo = std::max(joinedUpTo, furthestEnd[entry].load(std::memory_order_relaxed));
            }
        }
    });
    return starts;
}

// A window's runs in other rows than the place's own join its region: the
// pairs of runs to join, found on all threads, each pair once in a row of
// places that give the same.
std::vector<std::vector<std::pair<std::uint32_t, std::uint32_t>>>
ProximityIndex::runsJoinedAcrossRows(const VisitPlan &plan, const std::vector<std::uint32_t> &starts,
                                     unsigned threads) const
{
    const std::size_t count = entries.size() - 1;
    const std::size_t parts = rangeCount(count, threads, placesWorthAThread);
    std::vector<std::vector<std::pair<std::uint32_t, std::uint32_t>>> joinsOfRange(parts);
    runParts(parts, [&](std::size_t part) {
        std::vector<std::pair<std::uint32_t, std::uint32_t>> &joins = joinsOfRange[part];
        const std::size_t end = rangeBoundary(count, parts, part + 1);
        for (std::size_t entry = rangeBoundary(count, parts, part); entry < end; ++entry) {
            prefetchVisitAhead(plan, entry, end);
            const Visit &visit = plan.visits[entries[entry].place];
            for (std::uint32_t row = 0; row < visit.rowCount; ++row) {
                const std::uint32_t first = visit.firstEntries[row];
                if (first >= rows[visit.firstRow + row].end || starts[first] == starts[entry]
                    || entries[first].scaledLongitude() > visit.high)
                    continue;
                // Neighbours mostly join the same runs, one row after another.
                const std::pair<std::uint32_t, std::uint32_t> join{starts[entry], starts[first]};
                if (std::find(joins.end() - std::min<std::size_t>(joins.size(), plannedRowsMost), joins.end(), join)
                    == joins.end())
                    joins.push_back(join);
            }
        }
    });
    return joinsOfRange;
}

ProximityIndex::JoinedRuns ProximityIndex::joinRuns(const VisitPlan &plan, unsigned threads) const
{
    JoinedRuns runs;
    runs.everyVisitPlanned = plan.everyVisitPlanned();
    if (!runs.everyVisitPlanned)
        return runs;
    runs.runStarts = runStarts(plan, threads);
    runs.joins = runsJoinedAcrossRows(plan, runs.runStarts, threads);
    return runs;
}

// The root of every indexed place's region, by place number (`noRegion` for the
// places not indexed): the joined runs, named by their first entries,
// united by union-find with path halving, the smaller root kept.
std::vector<std::uint32_t> ProximityIndex::regionRootOfPlaces(const JoinedRuns &runs) const
{
    const std::size_t count = entries.size() - 1;
    std::vector<std::uint32_t> parent(count);
    std::iota(parent.begin(), parent.end(), std::uint32_t(0));
    const auto rootOf = [&](std::uint32_t run) {
        while (parent[run] != run)
            run = parent[run] = parent[parent[run]];
        return run;
    };
    for (const auto &joins : runs.joins)
        for (const auto &[a, b] : joins) {
            const std::uint32_t rootA = rootOf(a);
            const std::uint32_t rootB = rootOf(b);
            if (rootA != rootB)
                parent[std::max(rootA, rootB)] = std::min(rootA, rootB);
        }
    std::uint32_t placesEnd = 0;
    for (std::size_t entry = 0; entry < count; ++entry)
        placesEnd = std::max(placesEnd, entries[entry].place + 1);
    std::vector<std::uint32_t> rootOfPlace(placesEnd, noRegion);
    for (std::size_t entry = 0; entry < count; ++entry)
        rootOfPlace[entries[entry].place] = rootOf(runs.runStarts[entry]);
    return rootOfPlace;
}

// The places by region, regions numbered by their first place, gathered by
// a counting sort in place order.
ProximityIndex::Regions ProximityIndex::gatherByRegion(std::vector<std::uint32_t> regionOfPlace) const
{
    const std::size_t count = entries.size() - 1;
    const auto placesEnd = std::uint32_t(regionOfPlace.size());
    std::vector<std::uint32_t> numberOfRoot(count, noRegion);
    std::vector<std::uint32_t> sizes;
    for (std::uint32_t place = 0; place < placesEnd; ++place) {
        std::uint32_t &region = regionOfPlace[place];
        if (region == noRegion)
            continue;
        if (numberOfRoot[region] == noRegion) {
            numberOfRoot[region] = std::uint32_t(sizes.size());
            sizes.push_back(0);
        }
        region = numberOfRoot[region];
        ++sizes[region];
    }
    Regions regions;
    regions.ends.resize(sizes.size());
    std::vector<std::uint32_t> next(sizes.size());
    std::uint32_t end = 0;
    for (std::size_t region = 0; region < sizes.size(); ++region) {
        next[region] = end;
        end += sizes[region];
        regions.ends[region] = end;
    }
    regions.places.resize(end);
    for (std::uint32_t place = 0; place < placesEnd; ++place)
        if (regionOfPlace[place] != noRegion)
            regions.places[next[regionOfPlace[place]]++] = place;
    return regions;
}

ProximityIndex::Regions ProximityIndex::oneRegion() const
{
    const std::size_t count = entries.size() - 1;
    Regions regions;
    for (std::size_t entry = 0; entry < count; ++entry)
        regions.places.push_back(entries[entry].place);
    std::sort(regions.places.begin(), regions.places.end());
    regions.ends.push_back(std::uint32_t(count));
    return regions;
}

ProximityIndex::Regions ProximityIndex::regionsOf(const JoinedRuns &runs) const
{
    if (!runs.everyVisitPlanned)
        return oneRegion();
    return gatherByRegion(regionRootOfPlaces(runs));
}
