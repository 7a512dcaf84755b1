#include "grouping/proximity_index.h"

#include "grouping/parallel_sort.h"
#include "grouping/range_work.h"

#include <cmath>
#include <span>

namespace {

// Shorter runs of work are not worth a thread.
constexpr std::size_t shortestRange = 16384;
// Row keys stay exact integers below this.
constexpr double rowKeyLimit = 0x1p60;
// Narrower rows would hold one place each anyway.
constexpr double smallestRowHeight = 1e-12;
// Relative slack far above the few roundings of distanceKm and of the window
// arithmetic, so that no window can be too narrow by a last bit.
constexpr double slack = 1e-9;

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
    const double margin = halfWidth * (1 + slack) + std::abs(center) * 1e-15;
    return {center - margin, center + margin};
}

}

ProximityIndex::ProximityIndex(const std::vector<PlacePoint> &places, const std::vector<std::uint32_t> &indexed,
                               double thresholdKm, unsigned threads)
    : windowRadians(windowFor(thresholdKm))
    , rowHeight(std::isfinite(windowRadians) ? std::max(windowRadians, smallestRowHeight) : 1.0)
{
    const auto count = static_cast<std::uint32_t>(indexed.size());
    entries.resize(count + 1);
    forEachRange(count, threads, shortestRange, [&](std::size_t begin, std::size_t end) {
        for (std::size_t entry = begin; entry < end; ++entry)
            entries[entry] = {places[indexed[entry]], indexed[entry], 0};
    });
    entries[count] = {{}, 0, count};
    // Row keys grow with the latitude, so sorting by latitude gathers each
    // row in one run, which is then sorted by longitude (the scaled
    // longitudes, which the windows compare, grow with it too) and place:
    // a total order, whatever order the equal latitudes came in.
    std::span<Entry> indexedEntries(entries.data(), count);
    parallelSort(
        indexedEntries, [](const Entry &a, const Entry &b) { return a.point.latitude < b.point.latitude; }, threads,
        shortestRange);
    for (std::uint32_t entry = 0; entry < count; ++entry) {
        const std::int64_t key = rowKey(entries[entry].point.latitude * degreesToRadians);
        if (rows.empty() || rows.back().key != key)
            rows.push_back({key, entry, entry});
        rows.back().end = entry + 1;
    }
    // Each thread sorts the rows that begin in its range of entries.
    forEachRange(count, threads, shortestRange, [&](std::size_t begin, std::size_t end) {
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
    const auto first = std::partition_point(entries.begin() + row.begin, entries.begin() + row.end, [low](const Entry &entry) {
        return entry.point.longitude * degreesToRadians < low;
    });
    return static_cast<std::uint32_t>(first - entries.begin());
}

std::uint32_t ProximityIndex::firstRowFrom(std::int64_t key) const
{
    const auto row =
        std::lower_bound(rows.begin(), rows.end(), key, [](const Row &row, std::int64_t key) { return row.key < key; });
    return static_cast<std::uint32_t>(row - rows.begin());
}

std::uint32_t ProximityIndex::firstInWindowNear(const Row &row, double low, std::uint32_t hint) const
{
    const auto before = [&](std::uint32_t entry) { return entries[entry].point.longitude * degreesToRadians < low; };
    // Steps of doubling length from the hint bracket the first entry in
    // the window, which a binary search then finds in the bracket.
    std::uint32_t first = row.begin;
    std::uint32_t last = row.end;
    if (hint < row.end && before(hint)) {
        first = hint + 1;
        for (std::size_t step = 1; hint + step < row.end; step *= 2) {
            if (!before(hint + step)) {
                last = hint + step;
                break;
            }
            first = hint + step + 1;
        }
    } else {
        last = hint;
        for (std::size_t step = 1; hint - row.begin >= step; step *= 2) {
            if (before(hint - step)) {
                first = hint - step + 1;
                break;
            }
            last = hint - step;
        }
    }
    const auto found = std::partition_point(entries.begin() + first, entries.begin() + last,
                                            [&](const Entry &entry) { return entry.point.longitude * degreesToRadians < low; });
    return static_cast<std::uint32_t>(found - entries.begin());
}

ProximityIndex::Visit ProximityIndex::visitOf(PlacePoint lead, const Visit &previous) const
{
    const Window window = windowAround(lead);
    Visit visit;
    visit.high = window.high;
    visit.firstRow = firstRowFrom(window.firstRow);
    // The entries before this one in the index mostly have their visits
    // begin in the same rows, a little to the west: a search from there
    // stays in memory at hand.
    const bool nearPrevious = previous.rowCount != unplanned && previous.firstRow == visit.firstRow;
    std::uint32_t rowCount = 0;
    for (std::uint32_t row = visit.firstRow; row < rows.size() && rows[row].key <= window.lastRow; ++row) {
        if (rowCount == plannedRowsMost)
            return visit; // unplanned
        visit.firstEntries[rowCount] = nearPrevious && rowCount < previous.rowCount
                                           ? firstInWindowNear(rows[row], window.low, previous.firstEntries[rowCount])
                                           : firstInWindow(rows[row], window.low);
        ++rowCount;
    }
    visit.rowCount = rowCount;
    return visit;
}

void ProximityIndex::planVisits(const std::vector<PlacePoint> &places, unsigned threads)
{
    visits.resize(places.size());
    const std::size_t count = entries.size() - 1;
    forEachRange(count, threads, shortestRange, [&](std::size_t begin, std::size_t end) {
        Visit previous;
        for (std::size_t entry = begin; entry < end; ++entry) {
            previous = visitOf(entries[entry].point, previous);
            visits[entries[entry].place] = previous;
        }
    });
}

std::int64_t ProximityIndex::rowKey(double scaledLatitude) const
{
    // Clamping keeps the key monotonic in the latitude, so that windows stay
    // supersets even for coordinates far outside the globe.
    const double row = std::clamp(std::floor(scaledLatitude / rowHeight), -rowKeyLimit, rowKeyLimit);
    return static_cast<std::int64_t>(row);
}

std::uint32_t ProximityIndex::firstLeftFrom(std::uint32_t entry)
{
    while (entries[entry].nextLeft != entry) {
        entries[entry].nextLeft = entries[entries[entry].nextLeft].nextLeft;
        entry = entries[entry].nextLeft;
    }
    return entry;
}
