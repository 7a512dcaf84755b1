#include "grouping/meld.h"

#include "grouping/coordinate_value.h"
#include "grouping/distance.h"
#include "parallel/ordered_work.h"
#include "parallel/range_work.h"

#include <atomic>
#include <cmath>
#include <map>
#include <memory>
#include <span>
#include <numeric>
#include <utility>

// The index only proposes candidates; distanceKm decides, so the groups and
// member orders are those of comparing every pair.

namespace {

// Shorter runs of work are not worth a thread.
constexpr std::size_t shortestRange = 16384;

enum class PointKind { Finite, Infinite, NotANumber };

// With a NaN, distanceKm is NaN for every other point. With an infinity it
// is NaN or infinite unless both points are the very same, so such places
// meld only with exact copies of themselves.
PointKind kindOf(PlacePoint point)
{
    if (std::isnan(point.latitude) || std::isnan(point.longitude))
        return PointKind::NotANumber;
    if (std::isinf(point.latitude) || std::isinf(point.longitude))
        return PointKind::Infinite;
    return PointKind::Finite;
}

// On fewer threads, finding the regions costs more than melding them apart
// on all threads saves.
constexpr unsigned fewestThreadsForRegions = 3;

// Regions of this many places or fewer are melded by comparing every pair
// rather than through an index of their own.
constexpr std::size_t pairwiseRegionMost = 48;

// Whether a lead at `lead` takes a place at `other`.
bool leadTakes(PlacePoint lead, PlacePoint other, double thresholdKm)
{
    return distanceKm(lead.latitude, lead.longitude, other.latitude, other.longitude) < thresholdKm;
}

// Melds the places of `order`, finite ones in ascending order, taking each
// untaken one as a lead in turn; `index` holds these places and no others
// that they could take.
void meldThroughIndex(const std::vector<PlacePoint> &points, std::span<const std::uint32_t> order,
                      ProximityIndex &index, double thresholdKm, std::vector<std::uint32_t> &leadOf)
{
    for (const std::uint32_t lead : order) {
        if (leadOf[lead] != lead)
            continue; // taken by an earlier lead
        const PlacePoint leadPoint = points[lead];
        index.takeCandidates(lead, leadPoint, [&](std::uint32_t point, PlacePoint candidate) {
            // The lead lies in its own window and leaves the index here.
            if (point == lead)
                return true;
            if (!leadTakes(leadPoint, candidate, thresholdKm))
                return false;
            leadOf[point] = lead;
            return true;
        });
    }
}

// The same for a few places: every later untaken one is measured.
void meldPairwise(const std::vector<PlacePoint> &points, std::span<const std::uint32_t> order, double thresholdKm,
                  std::vector<std::uint32_t> &leadOf)
{
    for (std::size_t at = 0; at < order.size(); ++at) {
        const std::uint32_t lead = order[at];
        if (leadOf[lead] != lead)
            continue;
        const PlacePoint leadPoint = points[lead];
        for (std::size_t later = at + 1; later < order.size(); ++later) {
            const std::uint32_t point = order[later];
            if (leadOf[point] == point && leadTakes(leadPoint, points[point], thresholdKm))
                leadOf[point] = lead;
        }
    }
}

// Melds the regions apart, on `threads` threads, the largest first. Each
// thread writes the leads of its regions' places only.
void meldRegions(const std::vector<PlacePoint> &points, const ProximityIndex::Regions &regions, double thresholdKm,
                 unsigned threads, std::vector<std::uint32_t> &leadOf)
{
    std::vector<std::uint32_t> bySize;
    for (std::uint32_t region = 0; region < regions.count(); ++region)
        if (regions.placesOf(region).size() > 1)
            bySize.push_back(region);
    std::sort(bySize.begin(), bySize.end(), [&](std::uint32_t a, std::uint32_t b) {
        return regions.placesOf(a).size() > regions.placesOf(b).size();
    });
    std::atomic<std::size_t> next{0};
    runParts(std::min<std::size_t>(threads, bySize.size()), [&](std::size_t) {
        for (std::size_t at = next.fetch_add(1); at < bySize.size(); at = next.fetch_add(1)) {
            const std::span<const std::uint32_t> order = regions.placesOf(bySize[at]);
            if (order.size() <= pairwiseRegionMost) {
                meldPairwise(points, order, thresholdKm, leadOf);
                continue;
            }
            ProximityIndex index(points, std::vector<std::uint32_t>(order.begin(), order.end()), thresholdKm, 1);
            meldThroughIndex(points, order, index, thresholdKm, leadOf);
        }
    });
}

// Every point's group once the melding is done, as the point number of the
// group's lead; gathered into runs by gatherGroups.
std::vector<std::uint32_t> leadsOf(const std::vector<PlacePoint> &points, double thresholdKm, unsigned threads)
{
    const auto count = static_cast<std::uint32_t>(points.size());
    std::vector<std::uint32_t> leadOf(count);
    std::iota(leadOf.begin(), leadOf.end(), std::uint32_t(0));
    // No distance is negative and a NaN one never melds.
    if (!(thresholdKm > 0))
        return leadOf;

    std::vector<std::uint32_t> finitePoints;
    for (std::uint32_t point = 0; point < count; ++point)
        if (kindOf(points[point]) == PointKind::Finite)
            finitePoints.push_back(point);
    // Released before the regions are melded, each with an index of its own.
    auto index = std::make_unique<ProximityIndex>(points, finitePoints, thresholdKm, threads);
    // Even on one thread, searching in the index's order, where the memory
    // is at hand, costs less than searching in the leads' order, though it
    // searches for places that will be taken too.
    index->planVisits(points, threads);
    // Places far apart cannot take each other: where the places fall into
    // regions that no window crosses, the regions are melded on all threads.
    // One region holding most places would leave the threads idle.
    const bool findsRegions = threads >= fewestThreadsForRegions;
    const ProximityIndex::Regions regions = findsRegions ? index->regions(threads) : ProximityIndex::Regions{};
    std::size_t largestRegion = 0;
    for (std::size_t region = 0; region < regions.count(); ++region)
        largestRegion = std::max(largestRegion, regions.placesOf(region).size());
    if (regions.count() > 1 && largestRegion <= finitePoints.size() / 2) {
        index.reset();
        meldRegions(points, regions, thresholdKm, threads, leadOf);
    } else {
        // The regions used the plan up.
        if (findsRegions)
            index->planVisits(points, threads);
        meldThroughIndex(points, finitePoints, *index, thresholdKm, leadOf);
    }
    finitePoints = {};

    // The lead of each distinct infinite point's group: its first copy. Such
    // points meld with nothing else, and a NaN one with nothing at all.
    std::map<std::pair<double, double>, std::uint32_t> infiniteLeads;
    for (std::uint32_t point = 0; point < count; ++point) {
        const PlacePoint infinite = points[point];
        if (kindOf(infinite) != PointKind::Infinite)
            continue;
        const auto [copy, first] = infiniteLeads.try_emplace({infinite.latitude, infinite.longitude}, point);
        if (!first)
            leadOf[point] = copy->second;
    }
    return leadOf;
}

// The runs of the groups, in the order of their leads. A lead is the first
// point of its group and a group's other points were all taken after it was
// formed, in ascending order (a lead takes its candidates in point order,
// and copies of an infinite point come in turn), so each run is its points
// in ascending order.
MeldedPoints gatherGroups(const std::vector<std::uint32_t> &leadOf)
{
    const auto count = static_cast<std::uint32_t>(leadOf.size());
    // For a lead, the number of its group; then where its run ends.
    std::vector<std::uint32_t> groupOf(count, 0);
    MeldedPoints melded;
    for (std::uint32_t point = 0; point < count; ++point) {
        if (leadOf[point] == point) {
            groupOf[point] = static_cast<std::uint32_t>(melded.groupEnds.size());
            melded.groupEnds.push_back(0);
        }
        ++melded.groupEnds[groupOf[leadOf[point]]];
    }
    std::uint32_t end = 0;
    for (std::uint32_t &groupEnd : melded.groupEnds)
        groupEnd = end += groupEnd;
    // Fill each run from its front: `next` starts at each run's beginning.
    std::vector<std::uint32_t> next(melded.groupEnds.size());
    for (std::size_t group = 1; group < next.size(); ++group)
        next[group] = melded.groupEnds[group - 1];
    melded.members.resize(count);
    for (std::uint32_t point = 0; point < count; ++point)
        melded.members[next[groupOf[leadOf[point]]]++] = point;
    return melded;
}

}

MeldedPoints meldPoints(const std::vector<PlacePoint> &points, double thresholdKm)
{
    return meldPoints(points, thresholdKm, availableThreads());
}

MeldedPoints meldPoints(const std::vector<PlacePoint> &points, double thresholdKm, unsigned threads)
{
    return gatherGroups(leadsOf(points, thresholdKm, threads));
}

void meldGroups(PlaceGroups &groups, double thresholdKm)
{
    meldGroups(groups, thresholdKm, availableThreads());
}

void meldGroups(PlaceGroups &groups, double thresholdKm, unsigned threads)
{
    if (!(thresholdKm > 0) || groups.groupCount() < 2)
        return;
    std::vector<PlacePoint> leads(groups.groupCount());
    forEachRange(leads.size(), threads, shortestRange, [&](std::size_t begin, std::size_t end) {
        for (std::size_t group = begin; group < end; ++group) {
            const StoredPlace &lead = groups.lead(group);
            leads[group] = {utf8CoordinateValue(lead.latitude()), utf8CoordinateValue(lead.longitude())};
        }
    });
    const MeldedPoints melded = meldPoints(leads, thresholdKm, threads);
    leads = {};

    std::vector<PlaceNumber> members;
    members.reserve(groups.members.size());
    std::vector<PlaceNumber> groupEnds;
    groupEnds.reserve(melded.groupEnds.size());
    std::uint32_t from = 0;
    for (const std::uint32_t end : melded.groupEnds) {
        for (; from < end; ++from) {
            const std::span<const PlaceNumber> group = groups.group(melded.members[from]);
            members.insert(members.end(), group.begin(), group.end());
        }
        groupEnds.push_back(static_cast<PlaceNumber>(members.size()));
    }
    groups.members = std::move(members);
    groups.groupEnds = std::move(groupEnds);
}
