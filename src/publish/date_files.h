#pragma once
// The dates of one zoom's tiles: dates/<z>/<r>-<x>-<y>.js beside each
// tiles/<z>/<r>-<x>-<y>.js, read by the page only once a date range is set.
// Each calls geofoldDates() with, for the tile file's clusters in their
// order, their histograms and pairs of days (see day_summaries.h), and for
// its dated groups (those it lists alone, and those in the list of a
// cluster that no zoom parts) their days.

#include "publish/day_summaries.h"
#include "publish/region_tree.h"

#include <QString>

struct DateFileSetting {
    // The folder that holds dates/.
    QString versionFolder;
    const RegionTree &regions;
    const GroupDays &days;
    // By group number: the first zoom from which each stands alone.
    const std::vector<std::uint8_t> &aloneZooms;
    int closestZoom = 19;
    unsigned threads = 1;
};

// Writes the date files of `level`, one beside each of its tile files, for
// the same clusters and groups; `dates` are the level's own. False, with the
// reason, when a file could not be written.
bool writeDateLevel(const ClusterLevel &level, const LevelDays &dates, const DateFileSetting &setting,
                    QString &problem);
