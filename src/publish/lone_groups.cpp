#include "publish/lone_groups.h"

#include "parallel/parallel_sort.h"
#include "parallel/range_work.h"

#include <algorithm>
#include <span>

namespace {

// Spreads the low 32 bits apart, a zero between each two (Morton order).
std::uint64_t spread(std::uint64_t value)
{
    value &= 0xffffffffull;
    value = (value | value << 16) & 0x0000ffff0000ffffull;
    value = (value | value << 8) & 0x00ff00ff00ff00ffull;
    value = (value | value << 4) & 0x0f0f0f0f0f0f0f0full;
    value = (value | value << 2) & 0x3333333333333333ull;
    value = (value | value << 1) & 0x5555555555555555ull;
    return value;
}

// The inverse of spread: every second bit, packed.
std::uint32_t unspread(std::uint64_t value)
{
    value &= 0x5555555555555555ull;
    value = (value | value >> 1) & 0x3333333333333333ull;
    value = (value | value >> 2) & 0x0f0f0f0f0f0f0f0full;
    value = (value | value >> 4) & 0x00ff00ff00ff00ffull;
    value = (value | value >> 8) & 0x0000ffff0000ffffull;
    value = (value | value >> 16) & 0x00000000ffffffffull;
    return std::uint32_t(value);
}

std::uint64_t mortonCode(std::uint32_t x, std::uint32_t y)
{
    return spread(y) << 1 | spread(x);
}

// The tile codes of the closest zoom, sorted: the groups of a tile of any
// coarser zoom are one run of them.
class TileCounts {
public:
    TileCounts(std::vector<std::uint64_t> sortedCodes, int closestZoom)
        : sorted(std::move(sortedCodes))
        , closestZoom(closestZoom)
    {
    }

    // Whether the tile x, y of `zoom` holds a group, searched outwards from
    // `from`: the tiles around a group's mostly lie near it in the order.
    bool holdsAny(std::uint32_t x, std::uint32_t y, int zoom, std::size_t from) const
    {
        const int shift = 2 * (closestZoom - zoom);
        const std::uint64_t first = mortonCode(x, y) << shift;
        const std::uint64_t end = first + (std::uint64_t(1) << shift);
        const std::size_t found = firstNotBefore(first, from);
        return found != sorted.size() && sorted[found] < end;
    }

    // Where `code` would go in the order (a lower bound), by a galloping
    // search from `from`.
    std::size_t firstNotBefore(std::uint64_t code, std::size_t from) const
    {
        const auto bound = [&](std::size_t low, std::size_t high) {
            return std::size_t(std::lower_bound(sorted.begin() + std::ptrdiff_t(low), sorted.begin() + std::ptrdiff_t(high), code)
                               - sorted.begin());
        };
        std::size_t step = 1;
        if (sorted[from] < code) {
            // Everything before `low` lies before the code.
            std::size_t low = from + 1;
            while (true) {
                const std::size_t probe = low + step - 1;
                if (probe >= sorted.size())
                    return bound(low, sorted.size());
                if (sorted[probe] >= code)
                    return bound(low, probe + 1);
                low = probe + 1;
                step *= 2;
            }
        }
        // The code at `high` is not before it.
        std::size_t high = from;
        while (high > 0) {
            const std::size_t probe = high >= step ? high - step : 0;
            if (sorted[probe] < code)
                return bound(probe + 1, high + 1);
            high = probe;
            step *= 2;
        }
        return 0;
    }

    // Whether the group at `place` in the order is the only one in its tile
    // of `zoom` and the eight around it.
    bool alone(std::size_t place, int zoom) const
    {
        const int shift = 2 * (closestZoom - zoom);
        const std::uint64_t tile = sorted[place] >> shift;
        if ((place > 0 && sorted[place - 1] >> shift == tile) ||
            (place + 1 < sorted.size() && sorted[place + 1] >> shift == tile))
            return false;
        const std::uint32_t x = unspread(tile);
        const std::uint32_t y = unspread(tile >> 1);
        const std::int64_t side = std::int64_t(1) << zoom;
        for (int dy = -1; dy <= 1; ++dy) {
            for (int dx = -1; dx <= 1; ++dx) {
                const std::int64_t nearX = std::int64_t(x) + dx;
                const std::int64_t nearY = std::int64_t(y) + dy;
                if ((dx == 0 && dy == 0) || nearX < 0 || nearY < 0 || nearX >= side || nearY >= side)
                    continue;
                if (holdsAny(std::uint32_t(nearX), std::uint32_t(nearY), zoom, place))
                    return false;
            }
        }
        return true;
    }

    std::size_t size() const { return sorted.size(); }

private:
    std::vector<std::uint64_t> sorted;
    int closestZoom;
};

struct Coded {
    std::uint64_t code;
    std::uint32_t place;
};

}

std::vector<std::uint8_t> isolatedZooms(const std::vector<ClusterItem> &groups, int closestZoom, unsigned threads)
{
    std::vector<Coded> coded(groups.size());
    forEachRange(groups.size(), threads, 16384, [&](std::size_t begin, std::size_t end) {
        for (std::size_t place = begin; place < end; ++place) {
            const MapPosition position = groups[place].position;
            coded[place] = {mortonCode(tileIndex(position.x, closestZoom), tileIndex(position.y, closestZoom)),
                            std::uint32_t(place)};
        }
    });
    parallelSort(
        std::span(coded), [](const Coded &a, const Coded &b) { return a.code < b.code; }, threads, 16384);
    std::vector<std::uint64_t> codes(coded.size());
    std::transform(coded.begin(), coded.end(), codes.begin(), [](const Coded &one) { return one.code; });
    const TileCounts counts(std::move(codes), closestZoom);
    std::vector<std::uint8_t> zooms(groups.size());
    // Alone at a zoom, alone at every closer one: the tiles around shrink
    // within those of the coarser zoom. So the first such zoom is found by
    // bisection; in tile order, so that the searches of one thread stay
    // near one another.
    forEachRange(coded.size(), threads, 4096, [&](std::size_t begin, std::size_t end) {
        for (std::size_t place = begin; place < end; ++place) {
            int coarsest = 0;
            int past = closestZoom + 1;
            while (coarsest < past) {
                const int middle = (coarsest + past) / 2;
                if (counts.alone(place, middle))
                    past = middle;
                else
                    coarsest = middle + 1;
            }
            zooms[coded[place].place] = std::uint8_t(coarsest);
        }
    });
    return zooms;
}
