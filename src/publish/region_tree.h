#pragma once
// Which file of a zoom holds a tile. A file covers a region, a tile of a
// coarser zoom: regions are split into their four quarters while they hold
// more than a leaf's worth of groups, so that dense places get small
// regions and the sea one large one, and the number of files stays near the
// number of leaves at every zoom. At zoom z a region is also never finer
// than z minus the offset, so that a file covers at least a screen's worth
// of tiles.

#include "publish/web_mercator.h"

#include <QByteArray>

#include <cstdint>
#include <vector>

struct Region {
    int zoom = 0;
    std::uint32_t x = 0;
    std::uint32_t y = 0;

    std::uint64_t key() const { return std::uint64_t(zoom) << 58 | std::uint64_t(y) << 29 | x; }
};

class RegionTree {
public:
    static constexpr int offset = 2;

    // The tree of `positions`, split while a region holds more than
    // `leafGroups`, down to `deepestZoom` at most.
    RegionTree(const std::vector<MapPosition> &positions, std::size_t leafGroups, int deepestZoom, unsigned threads = 1);

    // The region whose file holds what stands at `position` at `zoom`.
    Region regionAt(MapPosition position, int zoom) const;

    // The tree in preorder: "1" a split region, its quarters following
    // (north-west, north-east, south-west, south-east), "0" a leaf.
    QByteArray encoded() const;

private:
    struct Node {
        // The first of its four quarters, or 0 for a leaf (the root is no one's quarter).
        std::uint32_t quarters = 0;
    };
    void split(std::uint32_t node, std::vector<std::uint64_t>::const_iterator begin,
               std::vector<std::uint64_t>::const_iterator end, int depth);
    void encode(std::uint32_t node, QByteArray &out) const;

    std::size_t leafGroups;
    int deepestZoom;
    std::vector<Node> nodes;
};
