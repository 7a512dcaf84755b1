#pragma once
// The dates of the groups and of every zoom's clusters, in the form from
// which the page counts exactly how many groups of a cluster have a place
// dated in any range of days. A group's distinct days d1 < ... < dk that lie
// in a range form one run, so the group has a day in the range exactly when
// (days in the range) - (pairs d(i), d(i+1) both in the range) is one, else
// it is zero. A cluster therefore keeps, over its groups, how many have each
// day (its histogram) and how many have each pair of consecutive days.
//
// Days are numbered from 1 for 1 January of the year 1; places without a
// date have none.

#include "publish/cluster_levels.h"
#include "publish/tile_files.h"
#include "records/place_groups.h"

#include <QDate>

#include <cstdint>
#include <span>
#include <utility>
#include <vector>

std::uint32_t dayNumber(QDate date);

// The sorted distinct days of each group's dated places, by group number.
struct GroupDays {
    std::vector<std::uint32_t> days;
    // A group has no more days than places, which place numbers count.
    std::vector<std::uint32_t> ends;

    std::span<const std::uint32_t> of(std::size_t group) const
    {
        const std::size_t begin = group == 0 ? 0 : ends[group - 1];
        return std::span(days).subspan(begin, ends[group] - begin);
    }
};

GroupDays groupDaysOf(const PlaceGroups &groups, unsigned threads);

// [year, number of the groups with a place dated in it], by year, over the
// groups given by number.
std::vector<std::pair<int, std::size_t>> yearCounts(const GroupDays &days, std::span<const ClusterItem> groups);

struct DayCount {
    std::uint32_t day;
    std::uint32_t count;
};

struct DayPair {
    std::uint32_t first;
    std::uint32_t second;
    std::uint32_t count;
};

struct DayBox {
    double south;
    double west;
    double north;
    double east;
};

// The dates of the items of one level: of a single group, its days; of a
// cluster, its histogram, its pairs and the box of its groups' pins.
class LevelDays {
public:
    // The groups themselves, in the order given, as the level below the closest zoom.
    static LevelDays ofGroups(std::span<const ClusterItem> groups);
    // The items of `level` without the dates of its clusters: which items
    // are clusters, and each one's group. Cheap, so that the level can be
    // passed on at once and its clusters' dates made meanwhile.
    static LevelDays framed(const ClusterLevel &level, unsigned threads);
    // The dates of the clusters of a level framed here, from the items of
    // the level below and the level's `takenInto`.
    void addClusterDates(std::span<const std::uint32_t> takenInto, const LevelDays &below, const GroupDays &days,
                         std::span<const GroupPin> pins, unsigned threads);

    bool isCluster(std::size_t item) const { return cluster[item] != single; }
    std::span<const DayCount> histogram(std::size_t item) const { return histogramOfCluster(cluster[item]); }
    std::span<const DayPair> pairs(std::size_t item) const { return pairsOfCluster(cluster[item]); }
    const DayBox &box(std::size_t item) const { return boxes[cluster[item]]; }

    // By the cluster's number: the clusters are numbered in the level's order.
    std::span<const DayCount> histogramOfCluster(std::uint32_t number) const;
    std::span<const DayPair> pairsOfCluster(std::uint32_t number) const;
    const DayBox &boxOfCluster(std::uint32_t number) const { return boxes[number]; }

private:
    static constexpr std::uint32_t single = UINT32_MAX;
    // By item: its cluster's number, or `single`.
    std::vector<std::uint32_t> cluster;
    // By item: its group, for a single one.
    std::vector<std::uint32_t> group;
    // By cluster: its item.
    std::vector<std::uint32_t> clusterItems;
    // By cluster.
    std::vector<std::size_t> histogramEnds;
    std::vector<DayCount> histograms;
    std::vector<std::size_t> pairEnds;
    std::vector<DayPair> allPairs;
    std::vector<DayBox> boxes;
};
