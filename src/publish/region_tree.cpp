/*
 * Builds a quadtree over map positions and finds the region that holds a position. The constructor
 * turns each position into a code and sorts the codes; split() then cuts the sorted run into ever
 * smaller quarters without going back to the positions. Nodes lie in one array and refer to their
 * quarters by index, which regionAt() and encoded() follow from the root at 0.
 */
#include "publish/region_tree.h"

#include "parallel/parallel_sort.h"
#include "parallel/range_work.h"

#include <algorithm>
#include <span>

namespace {

// Interleaves the bits of the position's tile at `zoom`, y above x, so that
// sorted codes list the quarters of every region in their order.
std::uint64_t quarterCode(MapPosition position, int zoom)
{
    const std::uint32_t x = tileIndex(position.x, zoom);
    const std::uint32_t y = tileIndex(position.y, zoom);
    std::uint64_t code = 0;
    // At zoom 2, x = 1 and y = 2 give binary 10 01: quarter 2, then quarter 1 within it.
    for (int bit = zoom - 1; bit >= 0; --bit)
        code = code << 2 | (std::uint64_t(y >> bit & 1) << 1) | (x >> bit & 1);
    return code;
}

}

RegionTree::RegionTree(const std::vector<MapPosition> &positions, std::size_t leafGroups, int deepestZoom,
                       unsigned threads)
    : leafGroups(leafGroups)
    , deepestZoom(std::max(0, deepestZoom))
{
    std::vector<std::uint64_t> codes(positions.size());
    // The member is the clamped zoom, unlike the parameter that hides it; split() takes its shifts
    // from the same value.
    forEachRange(positions.size(), threads, 16384, [&](std::size_t begin, std::size_t end) {
        for (std::size_t place = begin; place < end; ++place)
            codes[place] = quarterCode(positions[place], this->deepestZoom);
    });
    parallelSort(std::span(codes), std::less<>(), threads, 16384);
    nodes.emplace_back();
    split(0, codes.begin(), codes.end(), 0);
}

void RegionTree::split(std::uint32_t node, std::vector<std::uint64_t>::const_iterator begin,
                       std::vector<std::uint64_t>::const_iterator end, int depth)
{
    // Positions on one deepest tile share a code and cannot be parted, so for them only the depth
    // ends the recursion.
    if (std::size_t(end - begin) <= leafGroups || depth >= deepestZoom)
        return;
    const auto first = std::uint32_t(nodes.size());
    nodes[node].quarters = first;
    // This may move the array, so nodes are reached by index and no reference is held across it.
    nodes.resize(nodes.size() + 4);
    const int shift = 2 * (deepestZoom - depth - 1);
    auto quarterBegin = begin;
    for (std::uint32_t quarter = 0; quarter < 4; ++quarter) {
        // Codes in this run agree in all pairs above the shift, so sorted order puts this pair in
        // order too, as the binary search needs.
        const auto quarterEnd = std::partition_point(
            quarterBegin, end, [&](std::uint64_t code) { return (code >> shift & 3) <= quarter; });
        split(first + quarter, quarterBegin, quarterEnd, depth + 1);
        quarterBegin = quarterEnd;
    }
}

Region RegionTree::regionAt(MapPosition position, int zoom) const
{
    // At zoom 5 the walk stops at depth 3, even where the tree goes deeper.
    const int limit = std::max(0, zoom - offset);
    std::uint32_t node = 0;
    int depth = 0;
    while (depth < limit && nodes[node].quarters != 0) {
        ++depth;
        const std::uint32_t x = tileIndex(position.x, depth) & 1;
        const std::uint32_t y = tileIndex(position.y, depth) & 1;
        node = nodes[node].quarters + (y << 1 | x);
    }
    return {depth, tileIndex(position.x, depth), tileIndex(position.y, depth)};
}

QByteArray RegionTree::encoded() const
{
    QByteArray out;
    out.reserve(qsizetype(nodes.size()));
    encode(0, out);
    return out;
}

void RegionTree::encode(std::uint32_t node, QByteArray &out) const
{
    // A root split once gives "10000", an unsplit one "0".
    if (nodes[node].quarters == 0) {
        out += '0';
        return;
    }
    out += '1';
    for (std::uint32_t quarter = 0; quarter < 4; ++quarter)
        encode(nodes[node].quarters + quarter, out);
}
