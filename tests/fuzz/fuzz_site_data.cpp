// Any bytes as a location file, melded, clustered at every zoom and written
// as the site's tile and label files by publish's own writers, in memory,
// then read back by a strict reader of their grammar: every group's title
// and its members' titles come back exactly, every group on the map stands
// in the tiles once (alone at one zoom or in a cluster parted no more), and
// at every zoom the clusters' counts and the groups alone so far add up to
// the groups on the map. The files of whole published sites are read by
// the page itself in fuzz_site_files; this one is fast enough to fuzz.

#include "melded_input.h"
#include "publish/cluster_levels.h"
#include "publish/label_files.h"
#include "publish/tile_files.h"
#include "publish/web_mercator.h"
#include "records/utf8_text.h"
#include "script/escaping.h"
#include "support/script_checker.h"

#include <charconv>
#include <cstring>
#include <functional>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

void require(bool condition)
{
    if (!condition)
        std::abort();
}

constexpr int closestZoom = 19;

// What a tile file says, read by its grammar as it goes: each pin it
// names is handed on, the clusters' counts summed.
struct TileRead {
    double zoom = -1;
    std::size_t clustered = 0;
    std::size_t spread = 0;
    std::size_t alone = 0;
};

class TileReader {
public:
    TileReader(const QByteArray &bytes, const std::function<void(std::uint32_t, double, double, const QString &)> &pin)
        : at(bytes.constData())
        , end(bytes.constData() + bytes.size())
        , pin(pin)
    {
    }

    TileRead file()
    {
        TileRead read;
        take("geofoldTile({\"z\":");
        read.zoom = number();
        take(",\"r\":");
        number();
        take(",\"x\":");
        number();
        take(",\"y\":");
        number();
        take(",\n\"clusters\":[");
        for (bool first = true; !taken("]"); first = false) {
            take(first ? "\n[" : ",\n[");
            const double count = number();
            require(count >= 2 && count == std::uint32_t(count));
            read.clustered += std::size_t(count);
            take(",");
            number();
            take(",");
            number();
            take(",");
            number();
            if (taken(",[")) {
                std::size_t members = 0;
                do {
                    pinRead();
                    ++members;
                } while (taken(","));
                take("]");
                require(members == std::size_t(count));
                read.spread += members;
            }
            take("]");
        }
        take(",\n\"groups\":[");
        for (bool first = true; !taken("]"); first = false) {
            take(first ? "\n" : ",\n");
            pinRead();
            ++read.alone;
        }
        take("});\n");
        require(at == end);
        return read;
    }

private:
    void take(const char *expected) { require(taken(expected)); }

    bool taken(const char *expected)
    {
        const std::size_t length = std::strlen(expected);
        if (std::size_t(end - at) < length || std::memcmp(at, expected, length) != 0)
            return false;
        at += length;
        return true;
    }

    double number()
    {
        double read = 0;
        const auto [next, error] = std::from_chars(at, end, read);
        require(error == std::errc() && next != at);
        at = next;
        return read;
    }

    void pinRead()
    {
        take("[");
        const double group = number();
        require(group >= 0 && group == std::uint32_t(group));
        take(",");
        const double latitude = number();
        take(",");
        const double longitude = number();
        take(",'");
        const char *body = at;
        while (at < end && *at != '\'')
            at += *at == '\\' ? 2 : 1;
        require(at < end);
        QString title;
        require(decodeJsStringBody(textFromUtf8(QByteArrayView(body, at - body)), title));
        ++at;
        take("]");
        pin(std::uint32_t(group), latitude, longitude, title);
    }

    const char *at;
    const char *end;
    const std::function<void(std::uint32_t, double, double, const QString &)> &pin;
};

void checkLabels(const PlaceGroups &groups)
{
    const MarkerScriptOptions links{.absoluteLinks = false, .fileUrlPrefix = false, .threads = 1,
                                    .relativeBase = QStringLiteral("./photos")};
    const LabelFileMaker maker(groups, links, nullptr);
    require(maker.fileCount() == (groups.groupCount() + labelsPerFile - 1) / labelsPerFile);
    std::size_t group = 0;
    for (std::size_t file = 0; file < maker.fileCount(); ++file) {
        const QByteArray bytes = maker.bytesOf(file);
        const QByteArray opening = "geofoldLabels(" + QByteArray::number(qulonglong(group)) + ",[\n";
        require(bytes.startsWith(opening) && bytes.endsWith("]);\n"));
        // The entries are the marker script's, byte for byte.
        const QByteArray entries = bytes.sliced(opening.size(), bytes.size() - opening.size() - 4);
        const CheckedScript read = checkMarkerScript(QString::fromUtf8("var mymarkers = [\n" + entries + "];\n"));
        require(read.valid);
        for (const CheckedEntry &entry : read.entries) {
            require(group < groups.groupCount());
            require(entry.title == textFromUtf8(groups.lead(group).title()));
            const auto members = groups.group(group);
            require(std::size_t(entry.members.size()) == members.size());
            for (std::size_t member = 0; member < members.size(); ++member)
                require(entry.members[qsizetype(member)].title
                        == groups.places[members[member]].record().title);
            ++group;
        }
    }
    require(group == groups.groupCount());
}

void checkTiles(const PlaceGroups &groups)
{
    std::vector<GroupPin> pins(groups.groupCount());
    std::vector<ClusterItem> onMap;
    for (std::size_t group = 0; group < groups.groupCount(); ++group) {
        const StoredPlace &lead = groups.lead(group);
        pins[group] = {coordinateTextNumber(lead.latitude()), coordinateTextNumber(lead.longitude())};
        if (isOnTheMap(pins[group].latitude, pins[group].longitude))
            onMap.push_back({projected(pins[group].latitude, pins[group].longitude), 1, std::uint32_t(group), 0});
    }
    const std::size_t groupsOnMap = onMap.size();
    std::vector<ClusterLevel> levels;
    levels.reserve(closestZoom + 1);
    clusterEveryZoom(std::move(onMap), {closestZoom, 60, 1}, [&](ClusterLevel level) {
        level.takenInto = {};
        levels.push_back(std::move(level));
    });
    // Closest first: a group is alone from the farthest zoom at which it is.
    std::vector<int> aloneZooms(groups.groupCount(), closestZoom + 1);
    for (const ClusterLevel &level : levels) {
        for (const ClusterItem &item : level.items) {
            if (item.count == 1)
                aloneZooms[item.firstGroup] = level.zoom;
        }
    }
    const TileSetting setting{groups, pins, closestZoom, nullptr};
    std::vector<int> seen(groups.groupCount());
    const std::function<void(std::uint32_t, double, double, const QString &)> pinSeen =
        [&](std::uint32_t group, double latitude, double longitude, const QString &title) {
            require(group < groups.groupCount());
            ++seen[group];
            require(latitude == pins[group].latitude && longitude == pins[group].longitude);
            require(title == textFromUtf8(groups.lead(group).title()));
        };
    std::size_t aloneSoFar = 0;
    for (auto level = levels.rbegin(); level != levels.rend(); ++level) {
        // One region for the whole world: the writers' split is not what is read here.
        std::vector<std::uint32_t> items;
        for (std::uint32_t item = 0; item < level->items.size(); ++item) {
            const ClusterItem &it = level->items[item];
            if (it.count > 1 || aloneZooms[it.firstGroup] == level->zoom)
                items.push_back(item);
        }
        const Region world{0, 0, 0};
        const TileRead tile = TileReader(tileFileBytes(*level, world, items, setting), pinSeen).file();
        require(tile.zoom == level->zoom);
        // Only the closest zoom spreads a cluster that no zoom parts.
        require(tile.spread == 0 || level->zoom == closestZoom);
        aloneSoFar += tile.alone;
        require(tile.clustered + aloneSoFar == groupsOnMap);
    }
    std::size_t placed = 0;
    for (std::size_t group = 0; group < groups.groupCount(); ++group) {
        require(seen[group] <= 1);
        placed += std::size_t(seen[group]);
    }
    require(placed == groupsOnMap);
}

}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    const PlaceGroups groups = meldedInput(data, size);
    checkLabels(groups);
    checkTiles(groups);
    return 0;
}
