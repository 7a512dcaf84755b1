#pragma once
// The dates of one zoom's tiles: dates/<z>/<r>-<x>-<y>.js beside each
// tiles/<z>/<r>-<x>-<y>.js, read by the page only once a date range is set.
// Each calls geofoldDates() with, for the tile file's clusters in their
// order, their histograms and pairs of days (see day_summaries.h), and for
// its dated groups (those it lists alone, and those in the list of a
// cluster that no zoom parts) their days.

#include "publish/day_summaries.h"
#include "publish/region_tree.h"

#include <QByteArray>

#include <cstdint>
#include <span>
#include <vector>

struct DateFileSetting {
    const GroupDays &days;
    int closestZoom = 19;
};

// The dates of a level's items. The level's single groups may have been
// left out of its items, as long as its clusters keep their order (and so
// their numbers in the days).
struct LevelDates {
    LevelDates(const ClusterLevel &level, const LevelDays &days);

    const LevelDays &days;
    // By item: its cluster's number in `days`, for a cluster.
    std::vector<std::uint32_t> clusterNumbers;
};

// The date file beside the tile file of `region` (see tile_files.h), of the
// same items.
QByteArray dateFileBytes(const ClusterLevel &level, const Region &region, std::span<const std::uint32_t> items,
                         const LevelDates &dates, const DateFileSetting &setting);
