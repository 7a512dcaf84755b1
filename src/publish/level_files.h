#pragma once
// The files of one zoom that stand side by side: for each region (see
// RegionTree) that holds any of the level's clusters or of the groups that
// stand alone from its zoom on, one file of each kind,
// <folder>/<z>/<r>-<x>-<y>.js. The regions are found and sorted once for
// all kinds, and a region's files are made one after another.

#include "files/file_store.h"
#include "publish/cluster_levels.h"
#include "publish/region_tree.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <functional>
#include <span>
#include <vector>

class FileBytes;

// What every level file begins with: `call`({"z":zoom,"r":..,"x":..,"y":..,
// up to the opening of its "clusters" list.
void putLevelFileHead(FileBytes &bytes, const char *call, int zoom, const Region &region);

struct LevelFileKind {
    // The folder of the kind's files below the version folder.
    QString folder;
    // A file's bytes from the numbers of its items in the level, in their order.
    std::function<QByteArray(const Region &, std::span<const std::uint32_t> items)> bytesOf;
};

struct LevelFileSetting {
    FileStore &files;
    QString versionFolder;
    const RegionTree &regions;
    // By group number: the first zoom from which each stands alone.
    const std::vector<std::uint8_t> &aloneZooms;
    unsigned threads = 1;
};

// False, with the reason, when a file could not be written.
bool writeLevelFiles(const ClusterLevel &level, const LevelFileSetting &setting, std::span<const LevelFileKind> kinds,
                     QString &problem);
