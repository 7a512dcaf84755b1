#pragma once
// The cluster tiles of one zoom: tiles/<z>/<r>-<x>-<y>.js, one file a
// region (see level_files.h), each calling geofoldTile() with the clusters
// and the groups that stand alone from this zoom on whose position lies in
// the region. A group alone at a zoom is alone at every closer one, where
// the page draws it from this one file.

#include "publish/cluster_levels.h"
#include "publish/newest_pictures.h"
#include "publish/region_tree.h"
#include "records/place_groups.h"

#include <QByteArrayView>
#include <QByteArray>

#include <cstdint>
#include <span>
#include <vector>

// Where a group's pin stands as the page draws it: its lead's coordinates.
// Its title is its lead's.
struct GroupPin {
    double latitude = 0;
    double longitude = 0;
};

struct TileSetting {
    const PlaceGroups &groups;
    // By group number.
    const std::vector<GroupPin> &pins;
    int closestZoom = 19;
    // The thumbnails of the groups, or null when the site has none.
    const GroupPictures *pictures = nullptr;
};

// The file of `region` at the level's zoom: of `items` (numbers in the
// level), the clusters and the groups. Clusters that no zoom parts carry
// their groups when the level has them. With pictures, the file names the
// thumbnails of its items' newest pictures once and gives each item the
// index of its own.
QByteArray tileFileBytes(const ClusterLevel &level, const Region &region, std::span<const std::uint32_t> items,
                         const TileSetting &setting);
