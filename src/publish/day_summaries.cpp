/*
 * Makes the sorted distinct days of each group, and from them the histograms, pairs and boxes of a
 * level's clusters. Levels build on each other: ofGroups gives the bottom one, framed numbers a
 * level's clusters, and addClusterDates then merges what the level below holds for the items each
 * cluster took. The level below must therefore have its own cluster dates before it is passed as
 * `below`. Threads work on separate runs of clusters, which are joined in order so that the
 * cluster numbers stay valid.
 */
#include "publish/day_summaries.h"

#include "parallel/ordered_fill.h"
#include "parallel/range_work.h"
#include "publish/work_queue.h"

#include <algorithm>
#include <map>

namespace {

// The Julian day of 31 December of the year 0, the day before day 1.
constexpr qint64 julianDayBeforeTheFirst = 1721425;

// Sorts the entries by `before` and adds up the counts of equal ones.
template <typename Entry, typename Before, typename Same>
void mergeEqual(std::vector<Entry> &entries, std::size_t from, const Before &before, const Same &same)
{
    // Only the entries from `from` on are sorted and merged; those before belong to clusters
    // already finished. Equal entries become neighbours and are folded in place: days 3, 5, 3 with
    // counts 1, 1, 2 end as day 3 with count 3 and day 5 with count 1.
    std::sort(entries.begin() + std::ptrdiff_t(from), entries.end(), before);
    std::size_t kept = from;
    for (std::size_t next = from; next < entries.size(); ++next) {
        if (kept > from && same(entries[kept - 1], entries[next]))
            entries[kept - 1].count += entries[next].count;
        else
            entries[kept++] = entries[next];
    }
    entries.resize(kept);
}

// What the threads make of a run of clusters, joined in order afterwards.
struct ClusterRun {
    // Sizes by cluster rather than ends, since a run cannot know how many entries the runs before
    // it will hold.
    std::vector<std::size_t> histogramSizes;
    std::vector<DayCount> histograms;
    std::vector<std::size_t> pairSizes;
    std::vector<DayPair> pairs;
    std::vector<DayBox> boxes;
};

void widen(DayBox &box, const DayBox &other)
{
    box.south = std::min(box.south, other.south);
    box.west = std::min(box.west, other.west);
    box.north = std::max(box.north, other.north);
    box.east = std::max(box.east, other.east);
}

}

std::uint32_t dayNumber(QDate date)
{
    // 1 January of the year 1 is Julian day 1721426, which gives 1. That leaves 0 free to mean no
    // date.
    return date.isValid() ? std::uint32_t(date.toJulianDay() - julianDayBeforeTheFirst) : 0;
}

GroupDays groupDaysOf(const PlaceGroups &groups, unsigned threads)
{
    GroupDays result;
    const std::size_t count = groups.groupCount();
    // Made in two passes: `ends` first holds each group's number of distinct days, is then summed
    // into ends, and finally says where each group's days go. Counts of 2, 0 and 3 become ends of
    // 2, 2 and 5, so the group without days gets an empty range.
    result.ends.resize(count);
    // Members stand in date order, the undated first, so equal days follow each other.
    forEachRange(count, threads, 16384, [&](std::size_t begin, std::size_t end) {
        for (std::size_t group = begin; group < end; ++group) {
            std::size_t distinct = 0;
            std::uint32_t last = 0;
            for (const PlaceNumber member : groups.group(group)) {
                const std::uint32_t day = dayNumber(groups.places[member].date());
                if (day != 0 && day != last)
                    ++distinct;
                last = day;
            }
            result.ends[group] = std::uint32_t(distinct);
        }
    });
    std::uint32_t end = 0;
    for (std::uint32_t &groupEnd : result.ends) {
        end += groupEnd;
        groupEnd = end;
    }
    result.days.resize(end);
    forEachRange(count, threads, 16384, [&](std::size_t begin, std::size_t stop) {
        for (std::size_t group = begin; group < stop; ++group) {
            // Each group fills only its own range, so threads never write the same entry. The test
            // for a new day must stay the same as in the counting pass, or a group would run into
            // its neighbour's range or leave part of its own unset.
            std::size_t at = group == 0 ? 0 : result.ends[group - 1];
            std::uint32_t last = 0;
            for (const PlaceNumber member : groups.group(group)) {
                const std::uint32_t day = dayNumber(groups.places[member].date());
                if (day != 0 && day != last)
                    result.days[at++] = day;
                last = day;
            }
        }
    });
    return result;
}

std::vector<std::pair<int, std::size_t>> yearCounts(const GroupDays &days, std::span<const ClusterItem> groups)
{
    std::map<int, std::size_t> counts;
    for (const ClusterItem &item : groups) {
        int last = 0;
        for (const std::uint32_t day : days.of(item.firstGroup)) {
            const int year = QDate::fromJulianDay(qint64(day) + julianDayBeforeTheFirst).year();
            // A group's days ascend, so its days in one year are neighbours and the year is
            // counted once for that group. Days in 2019, 2020 and 2020 add one to each of the two
            // years. Starting from 0 is sound because day 1 already lies in year 1.
            if (year != last)
                ++counts[year];
            last = year;
        }
    }
    return {counts.begin(), counts.end()};
}

LevelDays LevelDays::ofGroups(std::span<const ClusterItem> groups)
{
    LevelDays level;
    // Every item is marked single, so addClusterDates reads its dates from the groups' own days
    // and never asks this level for a histogram or box.
    level.cluster.assign(groups.size(), single);
    level.group.resize(groups.size());
    std::transform(groups.begin(), groups.end(), level.group.begin(), [](const ClusterItem &item) { return item.firstGroup; });
    return level;
}

std::span<const DayCount> LevelDays::histogramOfCluster(std::uint32_t number) const
{
    // The ends are running totals, so a cluster begins where the one before it ends; the dates
    // must have been added before this is asked.
    const std::size_t begin = number == 0 ? 0 : histogramEnds[number - 1];
    return std::span(histograms).subspan(begin, histogramEnds[number] - begin);
}

std::span<const DayPair> LevelDays::pairsOfCluster(std::uint32_t number) const
{
    const std::size_t begin = number == 0 ? 0 : pairEnds[number - 1];
    return std::span(allPairs).subspan(begin, pairEnds[number] - begin);
}

LevelDays LevelDays::framed(const ClusterLevel &level, unsigned threads)
{
    const ClusterItems &items = level.items;
    LevelDays made;
    made.cluster.resize(items.size());
    made.group.resize(items.size());
    // The callbacks count the clusters of a range, size `clusterItems` to the total, and fill the
    // range from the cluster number handed in. Numbers thus follow the level's order, which
    // LevelDates counts on when it works them out again.
    fillInOrder(
        items.size(), threads, 16384,
        [&](std::size_t begin, std::size_t end) {
            return std::size_t(std::count_if(items.begin() + std::ptrdiff_t(begin), items.begin() + std::ptrdiff_t(end),
                                             [](const ClusterItem &item) { return item.count > 1; }));
        },
        [&](std::size_t clusters) { made.clusterItems.resize(clusters); },
        [&](std::size_t begin, std::size_t end, std::size_t number) {
            for (std::size_t item = begin; item < end; ++item) {
                // Set for clusters too, where it is merely the lowest group; it is read only for
                // single items.
                made.group[item] = items[item].firstGroup;
                made.cluster[item] = single;
                if (items[item].count > 1) {
                    made.cluster[item] = std::uint32_t(number);
                    made.clusterItems[number++] = std::uint32_t(item);
                }
            }
        });
    return made;
}

void LevelDays::addClusterDates(std::span<const std::uint32_t> takenInto, const LevelDays &below,
                                const GroupDays &days, std::span<const GroupPin> pins, unsigned threads)
{
    const std::size_t count = cluster.size();
    // The items below by the item that took them, placed by counting. Each
    // item's entry, set where its children begin, moves past each one
    // placed: no second array is held while the next level is clustered
    // beside this.
    std::vector<std::uint32_t> childEnds(count + 1, 0);
    // Counted one entry further on, so that the sums below leave each item's beginning in its own
    // entry. With two items and `takenInto` 1, 0, 1 the entries become 0, 1, 3; placing gives the
    // children 1, 0, 2 and moves the entries to 1, 3, 3; the shift restores 0, 1, 3.
    for (const std::uint32_t into : takenInto)
        ++childEnds[into + 1];
    for (std::size_t item = 0; item < count; ++item)
        childEnds[item + 1] += childEnds[item];
    std::vector<std::uint32_t> children(takenInto.size());
    for (std::size_t child = 0; child < takenInto.size(); ++child)
        children[childEnds[takenInto[child]]++] = std::uint32_t(child);
    // Entry i now ends item i's children; shifted, it begins them.
    std::copy_backward(childEnds.begin(), childEnds.end() - 1, childEnds.end());
    childEnds[0] = 0;

    // Up to eight runs a thread even out clusters of unequal size. There are never more runs than
    // clusters, so no run is empty, and without clusters there is no run and no division by zero.
    const std::size_t runCount = std::min<std::size_t>(clusterItems.size(), std::max(1u, threads) * 8);
    std::vector<ClusterRun> runs(runCount);
    forEachItem(runCount, threads, [&](std::size_t runNumber) {
        ClusterRun &run = runs[runNumber];
        const std::size_t first = clusterItems.size() * runNumber / runCount;
        const std::size_t last = clusterItems.size() * (runNumber + 1) / runCount;
        for (std::size_t number = first; number < last; ++number) {
            const std::uint32_t item = clusterItems[number];
            const std::size_t histogramFrom = run.histograms.size();
            const std::size_t pairFrom = run.pairs.size();
            // Starts inside out, with south above north and west beyond east, so the first pin or
            // box sets all four edges.
            DayBox box{90, 180, -90, -180};
            for (std::size_t at = childEnds[item]; at < childEnds[item + 1]; ++at) {
                const std::uint32_t child = children[at];
                if (below.isCluster(child)) {
                    // Counts can simply be added up, because a group belongs to just one of the
                    // children.
                    const auto histogram = below.histogram(child);
                    run.histograms.insert(run.histograms.end(), histogram.begin(), histogram.end());
                    const auto pairs = below.pairs(child);
                    run.pairs.insert(run.pairs.end(), pairs.begin(), pairs.end());
                    widen(box, below.box(child));
                    continue;
                }
                const std::uint32_t group = below.group[child];
                const auto groupDays = days.of(group);
                // Days 10, 12 and 15 give three histogram entries and the pairs (10,12) and
                // (12,15). A group with one day gives no pair, and one without days adds only its
                // pin to the box.
                for (std::size_t k = 0; k < groupDays.size(); ++k) {
                    run.histograms.push_back({groupDays[k], 1});
                    if (k + 1 < groupDays.size())
                        run.pairs.push_back({groupDays[k], groupDays[k + 1], 1});
                }
                const GroupPin &pin = pins[group];
                widen(box, {pin.latitude, pin.longitude, pin.latitude, pin.longitude});
            }
            // Besides adding up equal days, this restores the ascending order that the steps in
            // the date files need.
            mergeEqual(
                run.histograms, histogramFrom, [](const DayCount &a, const DayCount &b) { return a.day < b.day; },
                [](const DayCount &a, const DayCount &b) { return a.day == b.day; });
            mergeEqual(
                run.pairs, pairFrom,
                [](const DayPair &a, const DayPair &b) { return a.first != b.first ? a.first < b.first : a.second < b.second; },
                [](const DayPair &a, const DayPair &b) { return a.first == b.first && a.second == b.second; });
            // Taken after merging, when the run's vector ends exactly where this cluster's entries
            // do.
            run.histogramSizes.push_back(run.histograms.size() - histogramFrom);
            run.pairSizes.push_back(run.pairs.size() - pairFrom);
            run.boxes.push_back(box);
        }
    });
    // Made to their size at once: the runs are still held while they are joined.
    std::size_t histogramCount = 0;
    std::size_t pairCount = 0;
    for (const ClusterRun &run : runs) {
        histogramCount += run.histograms.size();
        pairCount += run.pairs.size();
    }
    histograms.reserve(histogramCount);
    allPairs.reserve(pairCount);
    boxes.reserve(clusterItems.size());
    histogramEnds.reserve(clusterItems.size());
    pairEnds.reserve(clusterItems.size());
    std::size_t histogramEnd = 0;
    std::size_t pairEnd = 0;
    for (ClusterRun &run : runs) {
        histograms.insert(histograms.end(), run.histograms.begin(), run.histograms.end());
        allPairs.insert(allPairs.end(), run.pairs.begin(), run.pairs.end());
        boxes.insert(boxes.end(), run.boxes.begin(), run.boxes.end());
        // Sizes become ends across the runs: 2 and 1 from one run and 3 from the next give 2, 3
        // and 6. The runs must be joined in their order, since a cluster's number is its position
        // here.
        for (const std::size_t size : run.histogramSizes)
            histogramEnds.push_back(histogramEnd += size);
        for (const std::size_t size : run.pairSizes)
            pairEnds.push_back(pairEnd += size);
        // Dropped once copied, so the runs and the joined arrays are not all held to the end.
        run = {};
    }
    // Only needed to make the dates; a second call would find no clusters and add nothing.
    clusterItems = {};
}
