#include "grouping/meld.h"

#include "grouping/date_order.h"
#include "grouping/distance.h"
#include "parallel/available_threads.h"
#include "parallel/parallel.h"
#include "parallel/range_work.h"
#include "parallel/uninitialized_vector.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <map>
#include <memory>
#include <numeric>
#include <span>
#include <utility>

// The index only proposes candidates; distanceKm decides, so the groups and
// member orders are those of comparing every pair.

namespace {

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

// The leads come in their own order, their entries from anywhere in the
// index: the loops ask for the entries of a lead this many ahead.
constexpr std::size_t visitsAhead = 12;

// What a lead's visit does with each candidate: takes every untaken place
// that `lead` melds with out of the index, and tells `taken` of each.
template <typename Taken>
auto takerFor(std::uint32_t lead, PlacePoint leadPoint, double thresholdKm, std::span<std::uint32_t> leadOf,
              Taken &&taken)
{
    return [=, &taken](std::uint32_t point, PlacePoint candidate) {
        // The lead lies in its own window and leaves the index here.
        if (point == lead)
            return true;
        if (!leadTakes(leadPoint, candidate, thresholdKm))
            return false;
        leadOf[point] = lead;
        taken(point);
        return true;
    };
}

const auto noneTold = [](std::uint32_t) {};

// Melds the places of `order`, finite ones in ascending order, taking each
// untaken one as a lead in turn; `index` holds these places and no others
// that they could take, and `plan` is its plan.
void meldThroughPlannedIndex(std::span<const PlacePoint> points, std::span<const std::uint32_t> order,
                             ProximityIndex &index, const ProximityIndex::VisitPlan &plan, double thresholdKm,
                             std::span<std::uint32_t> leadOf)
{
    for (std::size_t at = 0; at < order.size(); ++at) {
        if (at + visitsAhead < order.size())
            index.prefetchVisit(plan, order[at + visitsAhead]);
        const std::uint32_t lead = order[at];
        if (leadOf[lead] == lead) // else taken by an earlier lead
            index.takeCandidates(plan, lead, points[lead], takerFor(lead, points[lead], thresholdKm, leadOf, noneTold));
    }
}

// The same through an index without a plan, which each visit searches.
void meldThroughIndex(std::span<const PlacePoint> points, std::span<const std::uint32_t> order,
                      ProximityIndex &index, double thresholdKm, std::span<std::uint32_t> leadOf)
{
    for (const std::uint32_t lead : order)
        if (leadOf[lead] == lead)
            index.takeCandidates(points[lead], takerFor(lead, points[lead], thresholdKm, leadOf, noneTold));
}

// The same for a few places: every later untaken one is measured.
void meldPairwise(std::span<const PlacePoint> points, std::span<const std::uint32_t> order, double thresholdKm,
                  std::span<std::uint32_t> leadOf)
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

// Melds the regions apart, on `threads` threads, the largest first, each
// with an index of its own. Each thread writes the leads of its regions'
// places only.
void meldRegions(std::span<const PlacePoint> points, const ProximityIndex::Regions &regions, double thresholdKm,
                 unsigned threads, std::span<std::uint32_t> leadOf)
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
            ProximityIndex index(points, order, thresholdKm, 1);
            meldThroughIndex(points, order, index, thresholdKm, leadOf);
        }
    });
}

// The runs of the groups, in the order of their leads, from every point's
// lead, by a counting sort on the groups. A lead is the first point of its group and a group's other points
// were all taken after it was formed, in ascending order (a lead takes its
// candidates in point order, and copies of an infinite point come in turn),
// so each run is its points in ascending order.
MeldedPoints gatherGroups(std::span<const std::uint32_t> leadOf)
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

// Each distinct infinite point's copies, in order; the first leads them.
// Such points meld with nothing else, and a NaN one with nothing at all.
using InfiniteCopies = std::map<std::pair<double, double>, std::vector<std::uint32_t>>;

struct PointsByKind {
    // In ascending order.
    UninitializedVector<std::uint32_t> finite;
    InfiniteCopies infiniteCopies;
};

// Sorted out in ranges on all threads; the few points that are not finite
// are then taken in order on this one.
PointsByKind pointsByKind(std::span<const PlacePoint> points, unsigned threads)
{
    const std::size_t count = points.size();
    const std::size_t parts = rangeCount(count, threads, placesWorthAThread);
    std::vector<std::size_t> finiteOfPart(parts + 1, 0);
    std::vector<std::vector<std::uint32_t>> othersOfPart(parts);
    runParts(parts, [&](std::size_t part) {
        const std::size_t end = rangeBoundary(count, parts, part + 1);
        std::size_t finite = 0;
        for (std::size_t point = rangeBoundary(count, parts, part); point < end; ++point) {
            if (kindOf(points[point]) == PointKind::Finite)
                ++finite;
            else
                othersOfPart[part].push_back(std::uint32_t(point));
        }
        finiteOfPart[part + 1] = finite;
    });
    std::partial_sum(finiteOfPart.begin(), finiteOfPart.end(), finiteOfPart.begin());
    PointsByKind byKind{UninitializedVector<std::uint32_t>(finiteOfPart[parts]), {}};
    runParts(parts, [&](std::size_t part) {
        std::size_t next = finiteOfPart[part];
        const std::size_t end = rangeBoundary(count, parts, part + 1);
        for (std::size_t point = rangeBoundary(count, parts, part); point < end; ++point)
            if (kindOf(points[point]) == PointKind::Finite)
                byKind.finite[next++] = std::uint32_t(point);
    });
    for (const std::vector<std::uint32_t> &others : othersOfPart)
        for (const std::uint32_t point : others)
            if (kindOf(points[point]) == PointKind::Infinite)
                byKind.infiniteCopies[{points[point].latitude, points[point].longitude}].push_back(point);
    return byKind;
}

// When the groups are handed on: each as soon as it is whole, so that
// another thread can work on it while later ones are formed, or all once
// the melding is done, which costs less on its own: one pass then gathers
// every group's points in order, instead of a sort for each group.
enum class HandedOn { AsFormed, AtTheEnd };

// The ways to meld, one function each below; chooseMeldPlan picks one.
enum class MeldPlan {
    // Nothing melds: every place is a group of its own.
    EachAlone,
    // Where the places fall into regions that no window crosses, each region
    // melded with an index of its own on all threads, and the groups then
    // gathered; where one region would hold most places and leave the
    // threads idle, as IndexThenGather.
    RegionsApart,
    // One loop over the leads in their order through the index, handing
    // each group on as it is formed and passing over the lone places.
    StreamedLoop,
    // One loop over the leads in the index's order, then the groups gathered.
    IndexThenGather,
};

MeldPlan chooseMeldPlan(double thresholdKm, std::size_t count, HandedOn when, unsigned threads)
{
    // No distance is negative and a NaN one never melds.
    if (!(thresholdKm > 0) || count < 2)
        return MeldPlan::EachAlone;
    // The regions would hold every group back until the last region is
    // melded, while the loop's first groups can be worked on at once.
    if (when == HandedOn::AsFormed)
        return MeldPlan::StreamedLoop;
    if (threads >= fewestThreadsForRegions)
        return MeldPlan::RegionsApart;
    return MeldPlan::IndexThenGather;
}

// The melding loop that hands each group on once its lead has taken its
// places: a group is whole then, as no later lead takes a place that an
// earlier one left.
template <typename HandOn>
void meldAndHandOnInOrder(std::span<const PlacePoint> points, ProximityIndex &index,
                          const ProximityIndex::VisitPlan &plan, const ProximityIndex::LonePlaces &lone,
                          double thresholdKm, std::span<std::uint32_t> leadOf, const InfiniteCopies &infiniteCopies,
                          HandOn &&handOn)
{
    const auto count = static_cast<std::uint32_t>(points.size());
    std::vector<std::uint32_t> group;
    const auto told = [&](std::uint32_t point) { group.push_back(point); };
    for (std::uint32_t lead = 0; lead < count; ++lead) {
        // A lone place needs no visit.
        if (lead + visitsAhead < count && !lone.isLone(lead + visitsAhead))
            index.prefetchVisit(plan, lead + visitsAhead);
        if (leadOf[lead] != lead)
            continue; // taken by an earlier lead, or a later copy of an infinite one
        const PlacePoint leadPoint = points[lead];
        switch (kindOf(leadPoint)) {
        case PointKind::Finite:
            if (lone.isLone(lead)) {
                handOn(std::span<const std::uint32_t>(&lead, 1));
                break;
            }
            group.assign(1, lead);
            index.takeCandidates(plan, lead, leadPoint, takerFor(lead, leadPoint, thresholdKm, leadOf, told));
            std::sort(group.begin() + 1, group.end());
            handOn(std::span<const std::uint32_t>(group));
            break;
        case PointKind::Infinite:
            handOn(std::span<const std::uint32_t>(infiniteCopies.at({leadPoint.latitude, leadPoint.longitude})));
            break;
        case PointKind::NotANumber:
            handOn(std::span<const std::uint32_t>(&lead, 1));
            break;
        }
    }
}

// What every plan but EachAlone starts from: every point its own lead, the
// copies of an infinite point led by the first, and the finite points to
// index.
struct MeldStart {
    UninitializedVector<std::uint32_t> leadOf;
    PointsByKind byKind;
};

MeldStart meldStart(std::span<const PlacePoint> points, unsigned threads)
{
    MeldStart start{makeVectorOnThreads<std::uint32_t>(points.size(), threads,
                                                       [](std::size_t point) { return std::uint32_t(point); }),
                    pointsByKind(points, threads)};
    for (const auto &[coordinates, copies] : start.byKind.infiniteCopies)
        for (const std::uint32_t copy : copies)
            start.leadOf[copy] = copies.front();
    return start;
}

template <typename HandOn>
void handOnEachAlone(std::size_t count, HandOn &&handOn)
{
    for (auto point = std::uint32_t(0); point < count; ++point)
        handOn(std::span<const std::uint32_t>(&point, 1));
}

// Hands on the groups that `leadOf` holds, gathered, in the order of their
// leads.
template <typename HandOn>
void handOnGathered(std::span<const std::uint32_t> leadOf, HandOn &&handOn)
{
    const MeldedPoints melded = gatherGroups(leadOf);
    std::uint32_t begin = 0;
    for (const std::uint32_t end : melded.groupEnds) {
        handOn(std::span<const std::uint32_t>(melded.members.data() + begin, end - begin));
        begin = end;
    }
}

template <typename HandOn>
void meldStreamed(std::span<const PlacePoint> points, double thresholdKm, unsigned threads, HandOn &&handOn)
{
    MeldStart start = meldStart(points, threads);
    ProximityIndex index(points, start.byKind.finite, thresholdKm, threads);
    // Even on one thread, searching in the index's order, where the memory
    // is at hand, costs less than searching in the leads' order, though it
    // searches for places that will be taken too.
    const ProximityIndex::VisitPlan plan = index.planVisits(points, threads);
    start.byKind.finite = {};
    // The loop is what the groups wait for: the lone places it passes over
    // are found first, on all threads.
    const ProximityIndex::LonePlaces lone = index.findLonePlaces(plan, threads);
    meldAndHandOnInOrder(points, index, plan, lone, thresholdKm, start.leadOf, start.byKind.infiniteCopies, handOn);
}

// Melds through `index`, made of `start`'s finite points, with a plan, and
// releases the index and the finite points' list before the groups are
// gathered.
template <typename HandOn>
void meldThroughIndexThenGather(std::span<const PlacePoint> points, double thresholdKm, unsigned threads,
                                MeldStart &start, std::unique_ptr<ProximityIndex> index, HandOn &&handOn)
{
    {
        const ProximityIndex::VisitPlan plan = index->planVisits(points, threads);
        meldThroughPlannedIndex(points, start.byKind.finite, *index, plan, thresholdKm, start.leadOf);
    }
    index.reset();
    start.byKind.finite = {};
    handOnGathered(start.leadOf, handOn);
}

template <typename HandOn>
void meldIndexThenGather(std::span<const PlacePoint> points, double thresholdKm, unsigned threads, HandOn &&handOn)
{
    MeldStart start = meldStart(points, threads);
    auto index = std::make_unique<ProximityIndex>(points, start.byKind.finite, thresholdKm, threads);
    meldThroughIndexThenGather(points, thresholdKm, threads, start, std::move(index), handOn);
}

template <typename HandOn>
void meldRegionsApart(std::span<const PlacePoint> points, double thresholdKm, unsigned threads, HandOn &&handOn)
{
    MeldStart start = meldStart(points, threads);
    auto index = std::make_unique<ProximityIndex>(points, start.byKind.finite, thresholdKm, threads);
    // The plan serves the joins alone, and the joins the regions: what
    // follows needs less memory than they hold.
    ProximityIndex::JoinedRuns runs = index->joinRuns(index->planVisits(points, threads), threads);
    const ProximityIndex::Regions regions = index->regionsOf(runs);
    runs = {};
    std::size_t largestRegion = 0;
    for (std::size_t region = 0; region < regions.count(); ++region)
        largestRegion = std::max(largestRegion, regions.placesOf(region).size());
    if (regions.count() < 2 || largestRegion > start.byKind.finite.size() / 2) {
        meldThroughIndexThenGather(points, thresholdKm, threads, start, std::move(index), handOn);
        return;
    }
    index.reset();
    meldRegions(points, regions, thresholdKm, threads, start.leadOf);
    start.byKind.finite = {};
    handOnGathered(start.leadOf, handOn);
}

// Melds the points as meldPoints says and hands each group to
// `handOn(points)`, in the order of the leads: the point numbers of its
// lead and then of the points it took, ascending.
template <typename HandOn>
void meldInOrder(std::span<const PlacePoint> points, double thresholdKm, unsigned threads, HandedOn when,
                 HandOn &&handOn)
{
    switch (chooseMeldPlan(thresholdKm, points.size(), when, threads)) {
    case MeldPlan::EachAlone:
        return handOnEachAlone(points.size(), handOn);
    case MeldPlan::RegionsApart:
        return meldRegionsApart(points, thresholdKm, threads, handOn);
    case MeldPlan::StreamedLoop:
        return meldStreamed(points, thresholdKm, threads, handOn);
    case MeldPlan::IndexThenGather:
        return meldIndexThenGather(points, thresholdKm, threads, handOn);
    }
}

// The coordinates of every group's lead, as the melding compares them.
UninitializedVector<PlacePoint> leadPoints(const PlaceGroups &groups, unsigned threads)
{
    return makeVectorOnThreads<PlacePoint>(groups.groupCount(), threads, [&](std::size_t group) {
        const StoredPlace &lead = groups.lead(group);
        return PlacePoint{lead.latitudeValue(), lead.longitudeValue()};
    });
}

}

MeldedPoints meldPoints(const std::vector<PlacePoint> &points, double thresholdKm)
{
    return meldPoints(points, thresholdKm, availableThreads());
}

MeldedPoints meldPoints(const std::vector<PlacePoint> &points, double thresholdKm, unsigned threads)
{
    MeldedPoints melded;
    melded.members.reserve(points.size());
    meldInOrder(points, thresholdKm, threads, HandedOn::AtTheEnd, [&](std::span<const std::uint32_t> group) {
        melded.members.insert(melded.members.end(), group.begin(), group.end());
        melded.groupEnds.push_back(static_cast<std::uint32_t>(melded.members.size()));
    });
    return melded;
}

void meldGroups(PlaceGroups &groups, double thresholdKm)
{
    meldGroups(groups, thresholdKm, availableThreads());
}

void meldGroups(PlaceGroups &groups, double thresholdKm, unsigned threads)
{
    if (!(thresholdKm > 0) || groups.groupCount() < 2)
        return;
    UninitializedVector<PlaceNumber> members;
    members.reserve(groups.members.size());
    UninitializedVector<PlaceNumber> groupEnds;
    const auto append = [&](std::span<const std::uint32_t> melded) {
        for (const std::uint32_t taken : melded) {
            const std::span<const PlaceNumber> group = groups.group(taken);
            members.insert(members.end(), group.begin(), group.end());
        }
        groupEnds.push_back(static_cast<PlaceNumber>(members.size()));
    };
    meldInOrder(leadPoints(groups, threads), thresholdKm, threads, HandedOn::AtTheEnd, append);
    groups.members = std::move(members);
    groups.groupEnds = std::move(groupEnds);
}

void meldAndOrderInto(const PlaceGroups &groups, double thresholdKm, unsigned threads, GrowingGroups &into)
{
    // Whatever happens here, the readers are not left waiting.
    struct FinishedAtExit {
        GrowingGroups &groups;
        ~FinishedAtExit() { groups.finish(); }
    } finished{into};
    const UninitializedVector<qint64> days = dayNumbers(groups.places, threads);
    MemberDateOrder dateOrder(days);
    const auto add = [&](std::span<const std::uint32_t> melded) {
        std::size_t size = 0;
        for (const std::uint32_t taken : melded)
            size += groups.group(taken).size();
        const std::span<PlaceNumber> room = into.openGroup(size);
        auto next = room.begin();
        for (const std::uint32_t taken : melded)
            next = std::ranges::copy(groups.group(taken), next).out;
        dateOrder.sort(room);
        into.closeGroup();
    };
    // The leads' coordinates are gathered only where they are compared.
    if (!(thresholdKm > 0) || groups.groupCount() < 2) {
        for (std::uint32_t group = 0; group < groups.groupCount(); ++group)
            add(std::span<const std::uint32_t>(&group, 1));
        return;
    }
    meldInOrder(leadPoints(groups, threads), thresholdKm, threads, HandedOn::AsFormed, add);
}
