#pragma once
// The cluster tiles of one zoom: tiles/<z>/<r>-<x>-<y>.js, one file a
// region (see RegionTree), each calling geofoldTile() with the clusters and
// the lone groups whose position lies in the region.

#include "publish/cluster_levels.h"
#include "publish/region_tree.h"

#include <QByteArrayView>
#include <QString>

#include <vector>

// A group's pin as the page draws it: its lead's coordinates and title.
struct GroupPin {
    double latitude = 0;
    double longitude = 0;
    QByteArrayView title;
};

struct TileSetting {
    // The folder that holds tiles/.
    QString versionFolder;
    const RegionTree &regions;
    // By group number.
    const std::vector<GroupPin> &pins;
    int closestZoom = 19;
    unsigned threads = 1;
};

// Writes the files of `level` for the tiles of zoom `zoom`. Clusters that no
// zoom parts carry their groups when the level has them. False, with the
// reason, when a file could not be written.
bool writeTileLevel(const ClusterLevel &level, int zoom, const TileSetting &setting, QString &problem);
