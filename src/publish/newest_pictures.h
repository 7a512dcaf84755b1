#pragma once
// Which thumbnail a group's pin and a cluster's icon show: that of the
// newest picture among its places. A group's is its latest-dated place
// that has a thumbnail (an undated place only when no dated one has one;
// of equal dates, the later member in the group's order). A cluster's is
// the newest of its groups' (of equal dates, the lowest group number's),
// found by comparing ranks, which the clustering carries up the zooms.

#include "records/place_groups.h"

#include <QByteArray>

#include <cstdint>
#include <vector>

constexpr std::uint32_t noThumbnail = UINT32_MAX;

struct GroupPictures {
    // The thumbnails' names as the tiles write them (site_thumbnails.h).
    std::vector<QByteArray> names;
    // By group number: an index into `names`, or noThumbnail.
    std::vector<std::uint32_t> thumbnailOf;
    // By group number: the rank of its newest picture, 0 when it has none.
    // Greater is newer: the date first (undated below every date), then the
    // lower group number. The ranks of the groups with a picture are 1, 2,
    // 3 and on, so that a cluster carries its newest in 32 bits.
    std::vector<std::uint32_t> rankOf;
    // By rank minus one: the group.
    std::vector<std::uint32_t> groupsByRank;

    // The group whose picture a rank names; the rank must not be 0.
    std::uint32_t groupOfRank(std::uint32_t rank) const { return groupsByRank[rank - 1]; }
};

// `thumbnailOfPlace`: by place number, an index into `names` or noThumbnail.
GroupPictures newestPictures(const PlaceGroups &groups, const std::vector<std::uint32_t> &thumbnailOfPlace,
                             std::vector<QByteArray> names, unsigned threads);
