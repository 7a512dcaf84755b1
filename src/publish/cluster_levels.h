#pragma once
// The clusters of the groups at every zoom, made once when the site is
// published. From the closest zoom up to 0, the items of the zoom below
// (the groups themselves below the closest) are clustered greedily: each
// item not yet taken, in a fixed order, takes every item not yet taken
// within `radiusPixels` at that zoom and stands for them at their
// count-weighted centre, or stays as it is when there is none.
//
// The fixed order: the world is cut into squares of 1024 pixels at the zoom
// (one square while the world is smaller), coloured in a 2 x 2 pattern; the
// squares of each colour in turn, and within a square the items by the
// lowest group number each holds. Squares of one colour are clustered on
// several threads at once, which cannot change the result: none reaches
// into another of its colour, since a square is far wider than the radius.
// Groups that nothing can reach at a zoom (see lone_groups.h) are passed
// through it as they are, which the rule would do too, at no cost.

#include "parallel/uninitialized_vector.h"
#include "publish/web_mercator.h"

#include <cstdint>
#include <functional>
#include <vector>

struct ClusterItem {
    MapPosition position;
    std::uint32_t count = 1;
    // The lowest group number it holds: the group itself when it holds one.
    std::uint32_t firstGroup = 0;
    // The first zoom at which it parts into more than one item; one past the
    // closest zoom when none does.
    std::uint8_t partingZoom = 0;
    // The rank of the newest picture among its groups (newest_pictures.h),
    // 0 when none has one: carried up like the count, the greatest wins.
    std::uint32_t newest = 0;
};
// The levels hold millions of these at once, several times over.
static_assert(sizeof(ClusterItem) == 32);

// A level's items, left unmade when the vector grows: each level's are
// written on several threads, and zeroing 32 MB on one first would touch
// every page on it alone.
using ClusterItems = UninitializedVector<ClusterItem>;

struct ClusterLevel {
    int zoom = 0;
    ClusterItems items;
    // At the closest zoom only: each item's groups, by group number, in
    // runs that end where memberEnds says, items in their order.
    std::vector<std::uint32_t> members;
    std::vector<std::uint32_t> memberEnds;
    // For each item of the level below (the groups, for the closest zoom),
    // in its order, the item of this level that took it.
    std::vector<std::uint32_t> takenInto;
};

// Two ways to the same levels: every item clustered at every zoom, or the
// groups that nothing can reach at a zoom passed through it untouched.
enum class ClusterPlan { EveryItem, PassIsolated };

struct ClusterRule {
    int closestZoom = 19;
    double radiusPixels = 60;
    unsigned threads = 1;
    ClusterPlan plan = ClusterPlan::PassIsolated;
};

// Clusters `groups` (each item one group, firstGroup its number) at every
// zoom from the rule's closest up to 0, handing each level to `take` as it
// is made, closest first, with a copy of its items kept to make the next.
void clusterEveryZoom(std::vector<ClusterItem> groups, const ClusterRule &rule,
                      const std::function<void(ClusterLevel)> &take);
