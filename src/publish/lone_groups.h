#pragma once
// Which groups no clustering can touch at a zoom, so that a level is
// clustered from the rest alone. The groups of a cluster made at a closer
// zoom lie within twice the radius of zoom z from where it stands (the
// radii halve at each closer zoom), so a group with no other group within
// three radii of zoom z is neither taken nor takes anything at z: it stands
// alone there as it stood. A tile of zoom z is wider than three radii of 60
// pixels, so the test is that the tiles of zoom z around the group's own
// hold no other group.

#include "publish/cluster_levels.h"

#include <cstdint>
#include <vector>

// For each group (by its place in `groups`), the first zoom from which no
// other group stands in its tile or the eight around it; one past
// `closestZoom` when another stands in its tile even there.
std::vector<std::uint8_t> isolatedZooms(const std::vector<ClusterItem> &groups, int closestZoom, unsigned threads);
