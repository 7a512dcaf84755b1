#include "publish/cluster_levels.h"

#include "parallel/ordered_fill.h"
#include "parallel/parallel_sort.h"
#include "parallel/range_work.h"
#include "publish/lone_groups.h"
#include "publish/work_queue.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <utility>
#include <cmath>
#include <span>

namespace {

constexpr int tilePixels = 256;
// Squares of 1024 pixels: four tiles a side.
constexpr int squareZoomsAboveTiles = 2;
constexpr std::size_t shortestRange = 16384;

struct Keyed {
    std::uint64_t key;
    std::uint32_t firstGroup;
    std::uint32_t item;
};

// A type of its own, not a function, so that the sort inlines it.
struct KeyedBefore {
    bool operator()(const Keyed &a, const Keyed &b) const
    {
        return a.key != b.key ? a.key < b.key : a.firstGroup < b.firstGroup;
    }
};

// The grid one level is clustered on: squares, each cut into cells at
// least a radius wide, so that the items within a radius of a point lie in
// its cell and the eight around it.
struct LevelGrid {
    int squareZoom;
    std::uint32_t cellsPerSquare;
    std::uint64_t cellsPerSide;

    explicit LevelGrid(int zoom, double radiusPixels)
        : squareZoom(std::max(0, zoom - squareZoomsAboveTiles))
    {
        const double squarePixels = std::ldexp(double(tilePixels), zoom - squareZoom);
        cellsPerSquare = std::max<std::uint32_t>(1, std::uint32_t(squarePixels / radiusPixels));
        cellsPerSide = (std::uint64_t(1) << squareZoom) * cellsPerSquare;
    }

    std::uint32_t cell(double coordinate) const
    {
        const double index = std::floor(coordinate * double(cellsPerSide));
        return std::uint32_t(std::clamp(index, 0.0, double(cellsPerSide - 1)));
    }
};

// The key an item is sorted by: its square's colour, row and column, then
// its cell's row and column within the square, so that the items of a
// square lie together and, within it, those of each cell.
struct SquareCellKey {
    std::uint64_t cellsPerSquare;
    int cellBits;

    explicit SquareCellKey(const LevelGrid &grid)
        : cellsPerSquare(grid.cellsPerSquare)
        , cellBits(std::bit_width(grid.cellsPerSquare - 1))
    {
    }

    // A square's colour, row and column. Squares are at most 2^17 a side:
    // they fit beside the cells while a square has at most 2^14 cells a side.
    static std::uint64_t square(std::uint64_t squareX, std::uint64_t squareY)
    {
        return ((squareX & 1) | (squareY & 1) << 1) << 34 | squareY << 17 | squareX;
    }

    std::uint64_t of(std::uint64_t cellX, std::uint64_t cellY) const
    {
        const std::uint64_t squareX = cellX / cellsPerSquare;
        const std::uint64_t squareY = cellY / cellsPerSquare;
        return (square(squareX, squareY) << cellBits | (cellY % cellsPerSquare)) << cellBits | (cellX % cellsPerSquare);
    }

    std::uint64_t squareOf(std::uint64_t key) const { return key >> (2 * cellBits); }
    std::uint64_t colourOf(std::uint64_t key) const { return key >> (2 * cellBits + 34); }
};

// The items of one level sorted by square and cell, with where each cell's
// run begins, and where each square's cells begin, so that the cells of a
// row in one square are found by one search among that square's cells.
struct CellIndex {
    std::vector<std::uint64_t> keys;
    std::vector<std::uint32_t> starts;
    // The squares that hold items, in the keys' order, and the number of
    // each one's first cell; one more cell number ends the last.
    std::vector<std::uint64_t> squares;
    std::vector<std::uint32_t> squareCells;

    // The numbers of the cells of `square`, empty when it holds no item.
    std::pair<std::size_t, std::size_t> cellsOf(std::uint64_t square) const
    {
        const auto found = std::lower_bound(squares.begin(), squares.end(), square);
        if (found == squares.end() || *found != square)
            return {0, 0};
        const auto index = std::size_t(found - squares.begin());
        return {squareCells[index], squareCells[index + 1]};
    }
};

// The cells of a square and of the eight around it, by row then column
// from the north-west. The square's own are known from the start; those of
// a neighbour are searched for among all squares when a seed first reaches
// into it, as most seeds of a sparse square reach into none.
class SquareCells {
public:
    SquareCells(const CellIndex &cells, std::size_t squareNumber, std::uint64_t squareX, std::uint64_t squareY,
                int squareZoom)
        : cells(cells)
        , squareX(squareX)
        , squareY(squareY)
        , squaresPerSide(std::uint64_t(1) << squareZoom)
    {
        found.fill(unknown);
        found[4] = {cells.squareCells[squareNumber], cells.squareCells[squareNumber + 1]};
    }

    // `index`: 3 * (row + 1) + column + 1, row and column -1, 0 or 1 from the square.
    std::pair<std::size_t, std::size_t> of(std::size_t index)
    {
        if (found[index] != unknown)
            return found[index];
        const std::uint64_t x = squareX + index % 3 - 1;
        const std::uint64_t y = squareY + index / 3 - 1;
        // Past the world's edge (below 0 wraps to far above) there are no squares.
        found[index] = x < squaresPerSide && y < squaresPerSide ? cells.cellsOf(SquareCellKey::square(x, y))
                                                                : std::pair<std::size_t, std::size_t>{0, 0};
        return found[index];
    }

private:
    static constexpr std::pair<std::size_t, std::size_t> unknown{SIZE_MAX, SIZE_MAX};
    const CellIndex &cells;
    const std::uint64_t squareX;
    const std::uint64_t squareY;
    const std::uint64_t squaresPerSide;
    std::array<std::pair<std::size_t, std::size_t>, 9> found;
};

class LevelClustering {
public:
    LevelClustering(std::span<const ClusterItem> below, int zoom, const ClusterRule &rule)
        : below(below)
        , zoom(zoom)
        , rule(rule)
        , grid(zoom, rule.radiusPixels)
        , sortKey(grid)
        , radius(rule.radiusPixels / std::ldexp(double(tilePixels), zoom))
    {
    }

    // `passing`: how many items will be added to the level after it is made.
    ClusterLevel run(bool keepMembers, std::size_t passing);

private:
    ClusterLevel lone(bool keepMembers, std::size_t passing) const;
    void placeInCells();
    // `square`: the square's number among those that hold items.
    void clusterSquare(std::size_t square, std::size_t begin, std::size_t end);
    void takeNeighbours(std::uint32_t seedAt, std::uint32_t seedPlace, SquareCells &around, ClusterItem &into);

    const std::span<const ClusterItem> below;
    const int zoom;
    const ClusterRule &rule;
    const LevelGrid grid;
    const SquareCellKey sortKey;
    const double radius;
    // The items by square and cell, and by lowest group within a cell.
    std::vector<Keyed> byCell;
    // The items' positions in byCell's order, and which of them are taken,
    // so that the scan of a cell's items reads memory in order.
    std::vector<MapPosition> placed;
    CellIndex cells;
    // Bytes, not bits: threads write the flags of different items at once.
    std::vector<std::uint8_t> taken;
    // By the seed's place in square order (squares as in byCell, the items
    // of a square by lowest group): the item it stands for; a count of 0
    // where no seed stood. Made, with the flags and parents, only once the
    // sort is done, whose buffers it would otherwise add to.
    std::vector<ClusterItem> made;
    // The place in square order of the seed that took each item.
    std::vector<std::uint32_t> parent;
};

void LevelClustering::placeInCells()
{
    const std::size_t count = below.size();
    byCell.resize(count);
    forEachRange(count, rule.threads, shortestRange, [&](std::size_t begin, std::size_t end) {
        for (std::size_t item = begin; item < end; ++item) {
            const std::uint64_t key = sortKey.of(grid.cell(below[item].position.x), grid.cell(below[item].position.y));
            byCell[item] = {key, below[item].firstGroup, std::uint32_t(item)};
        }
    });
    parallelSort(std::span(byCell), KeyedBefore(), rule.threads, shortestRange);
    placed.resize(count);
    forEachRange(count, rule.threads, shortestRange, [&](std::size_t begin, std::size_t end) {
        for (std::size_t place = begin; place < end; ++place)
            placed[place] = below[byCell[place].item].position;
    });
    // The cells, then the squares among them, each where its first item or cell lies.
    const auto cellBegins = [&](std::size_t place) { return place == 0 || byCell[place].key != byCell[place - 1].key; };
    fillInOrder(
        count, rule.threads, shortestRange,
        [&](std::size_t begin, std::size_t end) {
            std::size_t found = 0;
            for (std::size_t place = begin; place < end; ++place)
                found += cellBegins(place);
            return found;
        },
        [&](std::size_t cellCount) {
            cells.keys.resize(cellCount);
            cells.starts.resize(cellCount + 1);
        },
        [&](std::size_t begin, std::size_t end, std::size_t cell) {
            for (std::size_t place = begin; place < end; ++place) {
                if (cellBegins(place)) {
                    cells.keys[cell] = byCell[place].key;
                    cells.starts[cell++] = std::uint32_t(place);
                }
            }
        });
    cells.starts.back() = std::uint32_t(count);
    const auto squareBegins = [&](std::size_t cell) {
        return cell == 0 || sortKey.squareOf(cells.keys[cell]) != sortKey.squareOf(cells.keys[cell - 1]);
    };
    fillInOrder(
        cells.keys.size(), rule.threads, shortestRange,
        [&](std::size_t begin, std::size_t end) {
            std::size_t found = 0;
            for (std::size_t cell = begin; cell < end; ++cell)
                found += squareBegins(cell);
            return found;
        },
        [&](std::size_t squareCount) {
            cells.squares.resize(squareCount);
            cells.squareCells.resize(squareCount + 1);
        },
        [&](std::size_t begin, std::size_t end, std::size_t square) {
            for (std::size_t cell = begin; cell < end; ++cell) {
                if (squareBegins(cell)) {
                    cells.squares[square] = sortKey.squareOf(cells.keys[cell]);
                    cells.squareCells[square++] = std::uint32_t(cell);
                }
            }
        });
    cells.squareCells.back() = std::uint32_t(cells.keys.size());
}

// `around`: the cells of the seed's square and of those around it. The
// cells of a row within one square are one run of keys, found by one
// search among that square's cells.
void LevelClustering::takeNeighbours(std::uint32_t seedAt, std::uint32_t seedPlace, SquareCells &around,
                                     ClusterItem &into)
{
    const std::uint32_t seed = byCell[seedAt].item;
    const ClusterItem &centre = below[seed];
    double weightedX = centre.position.x * centre.count;
    double weightedY = centre.position.y * centre.count;
    std::uint32_t count = centre.count;
    std::uint32_t firstGroup = centre.firstGroup;
    std::uint32_t newest = centre.newest;
    bool tookAny = false;
    const double reach = radius * radius;
    const std::uint32_t cellX = grid.cell(centre.position.x);
    const std::uint32_t cellY = grid.cell(centre.position.y);
    const auto takeRun = [&](std::uint32_t runBegin, std::uint32_t runEnd) {
        for (std::uint32_t place = runBegin; place < runEnd; ++place) {
            if (taken[place])
                continue;
            const double offsetX = placed[place].x - centre.position.x;
            const double offsetY = placed[place].y - centre.position.y;
            if (offsetX * offsetX + offsetY * offsetY > reach)
                continue;
            taken[place] = 1;
            const std::uint32_t other = byCell[place].item;
            const ClusterItem &item = below[other];
            parent[other] = seedPlace;
            weightedX += item.position.x * item.count;
            weightedY += item.position.y * item.count;
            count += item.count;
            firstGroup = std::min(firstGroup, item.firstGroup);
            newest = std::max(newest, item.newest);
            tookAny = true;
        }
    };
    const std::uint32_t perSquare = grid.cellsPerSquare;
    const std::uint32_t squareX = cellX / perSquare;
    const std::uint32_t squareY = cellY / perSquare;
    const std::uint32_t lastCell = std::uint32_t(grid.cellsPerSide - 1);
    const std::uint32_t xLow = cellX == 0 ? 0 : cellX - 1;
    const std::uint32_t xHigh = std::min(cellX + 1, lastCell);
    for (std::uint32_t y = cellY == 0 ? 0 : cellY - 1; y <= std::min(cellY + 1, lastCell); ++y) {
        const std::size_t row = (y / perSquare + 1 - squareY) * 3;
        // The row's cells square by square, west to east.
        for (std::uint32_t x = xLow; x <= xHigh;) {
            const std::uint32_t segmentEnd = std::min(xHigh, (x / perSquare + 1) * perSquare - 1);
            const auto [first, last] = around.of(row + (x / perSquare + 1 - squareX));
            const std::uint64_t highKey = sortKey.of(segmentEnd, y);
            auto cell = std::size_t(std::lower_bound(cells.keys.begin() + std::ptrdiff_t(first),
                                                     cells.keys.begin() + std::ptrdiff_t(last), sortKey.of(x, y))
                                    - cells.keys.begin());
            for (; cell < last && cells.keys[cell] <= highKey; ++cell)
                takeRun(cells.starts[cell], cells.starts[cell + 1]);
            x = segmentEnd + 1;
        }
    }
    if (!tookAny) {
        into = centre;
        return;
    }
    into = {{weightedX / count, weightedY / count}, count, firstGroup, std::uint8_t(zoom + 1), newest};
}

void LevelClustering::clusterSquare(std::size_t square, std::size_t begin, std::size_t end)
{
    // The square's places in byCell by lowest group; kept by the thread, as
    // most squares hold a handful of items.
    thread_local std::vector<std::pair<std::uint32_t, std::uint32_t>> seeds;
    seeds.resize(end - begin);
    for (std::size_t place = begin; place < end; ++place)
        seeds[place - begin] = {byCell[place].firstGroup, std::uint32_t(place)};
    std::sort(seeds.begin(), seeds.end());
    const std::uint64_t key = sortKey.squareOf(byCell[begin].key);
    SquareCells around(cells, square, key & 0x1ffff, (key >> 17) & 0x1ffff, grid.squareZoom);
    // A seed's item lies anywhere in the level below: asked for a few seeds
    // ahead, it is there when its turn comes.
    constexpr std::size_t seedsAhead = 8;
    for (std::size_t index = 0; index < seeds.size(); ++index) {
        if (index + seedsAhead < seeds.size()) {
            const std::uint32_t ahead = byCell[seeds[index + seedsAhead].second].item;
            __builtin_prefetch(&below[ahead]);
            __builtin_prefetch(&parent[ahead], 1);
        }
        const std::uint32_t seedAt = seeds[index].second;
        if (taken[seedAt])
            continue;
        taken[seedAt] = 1;
        const auto seedPlace = std::uint32_t(begin + index);
        parent[byCell[seedAt].item] = seedPlace;
        takeNeighbours(seedAt, seedPlace, around, made[seedPlace]);
    }
}

// One item or none, which nothing can take: the level is the item as it is,
// made without the cells and flags of a level to cluster. Small sites
// have such a level at most zooms.
ClusterLevel LevelClustering::lone(bool keepMembers, std::size_t passing) const
{
    ClusterLevel level;
    level.zoom = zoom;
    level.items.reserve(below.size() + passing);
    level.items.assign(below.begin(), below.end());
    level.takenInto.assign(below.size(), 0);
    if (keepMembers) {
        for (const ClusterItem &item : below) {
            level.members.push_back(item.firstGroup);
            level.memberEnds.push_back(std::uint32_t(level.members.size()));
        }
    }
    return level;
}

ClusterLevel LevelClustering::run(bool keepMembers, std::size_t passing)
{
    const std::size_t count = below.size();
    if (count <= 1)
        return lone(keepMembers, passing);
    placeInCells();
    // Where each square's items begin, one more ending the last.
    const std::size_t squareCount = cells.squares.size();
    const auto squareStart = [&](std::size_t square) { return std::size_t(cells.starts[cells.squareCells[square]]); };
    taken.assign(count, 0);
    made.assign(count, ClusterItem{{}, 0});
    parent.resize(count);
    std::size_t colourBegin = 0;
    while (colourBegin < squareCount) {
        const std::uint64_t colour = sortKey.colourOf(byCell[squareStart(colourBegin)].key);
        std::size_t colourEnd = colourBegin;
        while (colourEnd < squareCount && sortKey.colourOf(byCell[squareStart(colourEnd)].key) == colour)
            ++colourEnd;
        forEachItem(colourEnd - colourBegin, rule.threads, [&](std::size_t index) {
            const std::size_t square = colourBegin + index;
            clusterSquare(square, squareStart(square), squareStart(square + 1));
        });
        colourBegin = colourEnd;
    }
    byCell = {};
    placed = {};
    cells = {};
    taken = {};

    ClusterLevel level;
    level.zoom = zoom;
    std::vector<std::uint32_t> madeItem(count);
    fillInOrder(
        count, rule.threads, shortestRange,
        [&](std::size_t begin, std::size_t end) {
            return std::size_t(std::count_if(made.begin() + std::ptrdiff_t(begin), made.begin() + std::ptrdiff_t(end),
                                             [](const ClusterItem &item) { return item.count != 0; }));
        },
        [&](std::size_t madeCount) {
            level.items.reserve(madeCount + passing);
            level.items.resize(madeCount);
        },
        [&](std::size_t begin, std::size_t end, std::size_t at) {
            for (std::size_t place = begin; place < end; ++place) {
                if (made[place].count == 0)
                    continue;
                madeItem[place] = std::uint32_t(at);
                level.items[at++] = made[place];
            }
        });
    made = {};
    level.takenInto.resize(count);
    forEachRange(count, rule.threads, shortestRange, [&](std::size_t begin, std::size_t end) {
        for (std::size_t item = begin; item < end; ++item)
            level.takenInto[item] = madeItem[parent[item]];
    });
    if (keepMembers) {
        level.memberEnds.assign(level.items.size(), 0);
        for (std::size_t item = 0; item < count; ++item)
            ++level.memberEnds[madeItem[parent[item]]];
        std::uint32_t end = 0;
        for (std::uint32_t &memberEnd : level.memberEnds) {
            end += memberEnd;
            memberEnd = end;
        }
        level.members.resize(count);
        std::vector<std::uint32_t> filled(level.items.size(), 0);
        for (std::size_t item = 0; item < count; ++item) {
            const std::uint32_t owner = madeItem[parent[item]];
            const std::uint32_t begin = owner == 0 ? 0 : level.memberEnds[owner - 1];
            level.members[begin + filled[owner]++] = below[item].firstGroup;
        }
        for (std::size_t owner = 0; owner < level.items.size(); ++owner) {
            const std::uint32_t begin = owner == 0 ? 0 : level.memberEnds[owner - 1];
            std::sort(level.members.begin() + begin, level.members.begin() + level.memberEnds[owner]);
        }
    }
    return level;
}

}

void clusterEveryZoom(std::vector<ClusterItem> groups, const ClusterRule &rule,
                      const std::function<void(ClusterLevel)> &take)
{
    for (auto &group : groups)
        group.partingZoom = std::uint8_t(rule.closestZoom + 1);
    std::uint32_t groupEnd = 0;
    for (const ClusterItem &group : groups)
        groupEnd = std::max(groupEnd, group.firstGroup + 1);
    // By group number; one past the closest zoom lets none pass untouched.
    std::vector<std::uint8_t> isolatedFrom(groupEnd, std::uint8_t(rule.closestZoom + 1));
    // The test's tiles must be wider than three radii.
    if (rule.plan == ClusterPlan::PassIsolated && rule.radiusPixels * 3 <= tilePixels) {
        const std::vector<std::uint8_t> byPlace = isolatedZooms(groups, rule.closestZoom, rule.threads);
        for (std::size_t place = 0; place < groups.size(); ++place)
            isolatedFrom[groups[place].firstGroup] = byPlace[place];
    }
    // The items of the zoom below split into those that something may reach
    // and those that pass untouched, made before the level is handed over,
    // so that no third copy of them is kept.
    ClusterItems near;
    ClusterItems untouched;
    // Each as long as it needs to be: the levels shrink.
    const auto split = [&](std::span<const ClusterItem> below, int zoom) {
        const auto passes = [&](const ClusterItem &item) {
            return item.count == 1 && isolatedFrom[item.firstGroup] <= zoom;
        };
        // A run's near items lie after those of the runs before it: as many
        // as their items less the ones that passed.
        fillInOrder(
            below.size(), rule.threads, shortestRange,
            [&](std::size_t begin, std::size_t end) {
                return std::size_t(std::count_if(below.begin() + std::ptrdiff_t(begin),
                                                 below.begin() + std::ptrdiff_t(end), passes));
            },
            [&](std::size_t passing) {
                near = {};
                untouched = {};
                near.resize(below.size() - passing);
                untouched.resize(passing);
            },
            [&](std::size_t begin, std::size_t end, std::size_t passed) {
                std::size_t nearAt = begin - passed;
                for (std::size_t item = begin; item < end; ++item)
                    (passes(below[item]) ? untouched[passed++] : near[nearAt++]) = below[item];
            });
    };
    split(groups, rule.closestZoom);
    groups = {};
    for (int zoom = rule.closestZoom; zoom >= 0; --zoom) {
        const bool keepMembers = zoom == rule.closestZoom;
        ClusterLevel level = LevelClustering(near, zoom, rule).run(keepMembers, untouched.size());
        // The items that passed follow the level's own, copied on several
        // threads: at the closest zooms they are most of the groups.
        const std::size_t made = level.items.size();
        level.items.resize(made + untouched.size());
        forEachRange(untouched.size(), rule.threads, shortestRange, [&](std::size_t begin, std::size_t end) {
            std::copy(untouched.begin() + std::ptrdiff_t(begin), untouched.begin() + std::ptrdiff_t(end),
                      level.items.begin() + std::ptrdiff_t(made + begin));
        });
        if (keepMembers) {
            for (const ClusterItem &item : untouched) {
                level.members.push_back(item.firstGroup);
                level.memberEnds.push_back(std::uint32_t(level.members.size()));
            }
        }
        if (zoom > 0)
            split(level.items, zoom - 1);
        take(std::move(level));
    }
}
