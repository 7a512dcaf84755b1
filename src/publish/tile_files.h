#pragma once
// The cluster tiles of one zoom: tiles/<z>/<r>-<x>-<y>.js, one file a
// region (see RegionTree), each calling geofoldTile() with the clusters and
// the groups that stand alone from this zoom on whose position lies in the
// region. A group alone at a zoom is alone at every closer one, where the
// page draws it from this one file; a region with nothing has no file.

#include "publish/cluster_levels.h"
#include "publish/newest_pictures.h"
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
    // By group number: the first zoom from which each stands alone.
    const std::vector<std::uint8_t> &aloneZooms;
    int closestZoom = 19;
    unsigned threads = 1;
    // The thumbnails of the groups, or null when the site has none.
    const GroupPictures *pictures = nullptr;
};

// Writes the files of `level`: its clusters and the groups whose alone zoom
// is the level's. Clusters that no zoom parts carry their groups when the
// level has them. With pictures, each file names the thumbnails of its
// items' newest pictures once and gives each item the index of its own.
// False, with the reason, when a file could not be written.
bool writeTileLevel(const ClusterLevel &level, const TileSetting &setting, QString &problem);
