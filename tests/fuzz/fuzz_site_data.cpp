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
#include "script/escaping.h"
#include "support/script_checker.h"

#include <charconv>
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

double coordinateNumber(QByteArrayView utf8)
{
    QByteArray text(utf8.size() + 2, '\0');
    const char *end = writeCoordinateText(text.data(), utf8);
    const char *begin = text.constData();
    if (begin != end && *begin == '+')
        ++begin;
    double value = 0;
    std::from_chars(begin, end, value);
    return value;
}

// A value of the tiles' literals: numbers, strings, arrays and objects.
struct Value {
    enum Kind { Number, String, Array, Object } kind = Number;
    double number = 0;
    QString text;
    std::vector<Value> items;
    // An object's names, each of the value of the same place in items.
    std::vector<QByteArray> names;

    const Value &field(const char *name) const
    {
        for (std::size_t at = 0; at < names.size(); ++at) {
            if (names[at] == name)
                return items[at];
        }
        std::abort();
    }
};

class TileReader {
public:
    explicit TileReader(const QByteArray &bytes)
        : at(bytes.constData())
        , end(bytes.constData() + bytes.size())
    {
    }

    Value file()
    {
        take("geofoldTile(");
        Value tile = value();
        require(tile.kind == Value::Object);
        take(");\n");
        require(at == end);
        return tile;
    }

private:
    void take(const char *expected)
    {
        for (; *expected; ++expected, ++at)
            require(at < end && *at == *expected);
    }

    void skipLines()
    {
        while (at < end && *at == '\n')
            ++at;
    }

    Value value()
    {
        skipLines();
        require(at < end);
        Value read;
        if (*at == '[') {
            read.kind = Value::Array;
            ++at;
            skipLines();
            while (*at != ']') {
                if (!read.items.empty())
                    take(",");
                read.items.push_back(value());
                skipLines();
                require(at < end);
            }
            ++at;
        } else if (*at == '{') {
            read.kind = Value::Object;
            ++at;
            while (*at != '}') {
                if (!read.names.empty())
                    take(",");
                skipLines();
                take("\"");
                const char *name = at;
                while (at < end && *at != '"')
                    ++at;
                read.names.emplace_back(name, at - name);
                take("\":");
                read.items.push_back(value());
                require(at < end);
            }
            ++at;
        } else if (*at == '\'') {
            read.kind = Value::String;
            const char *body = ++at;
            while (at < end && *at != '\'')
                at += *at == '\\' ? 2 : 1;
            require(at < end);
            require(decodeJsStringBody(QString::fromUtf8(body, at - body), read.text));
            ++at;
        } else {
            const auto [next, error] = std::from_chars(at, end, read.number);
            require(error == std::errc() && next != at);
            at = next;
        }
        return read;
    }

    const char *at;
    const char *end;
};

struct Seen {
    const PlaceGroups &groups;
    const std::vector<GroupPin> &pins;
    std::vector<int> times;

    void pin(const Value &read)
    {
        require(read.kind == Value::Array && read.items.size() == 4);
        const double number = read.items[0].number;
        require(number >= 0 && number < double(groups.groupCount()) && number == std::uint32_t(number));
        const auto group = std::uint32_t(number);
        ++times[group];
        require(read.items[1].number == pins[group].latitude && read.items[2].number == pins[group].longitude);
        require(read.items[3].kind == Value::String
                && read.items[3].text == QString::fromUtf8(groups.lead(group).title()));
    }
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
            require(entry.title == QString::fromUtf8(groups.lead(group).title()));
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
        pins[group] = {coordinateNumber(lead.latitude()), coordinateNumber(lead.longitude())};
        if (isOnTheMap(pins[group].latitude, pins[group].longitude))
            onMap.push_back({projected(pins[group].latitude, pins[group].longitude), 1, std::uint32_t(group), 0});
    }
    const std::size_t groupsOnMap = onMap.size();
    std::vector<ClusterLevel> levels;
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
    Seen seen{groups, pins, std::vector<int>(groups.groupCount())};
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
        const Value tile = TileReader(tileFileBytes(*level, world, items, setting)).file();
        require(tile.field("z").number == level->zoom);
        std::size_t clustered = 0;
        for (const Value &cluster : tile.field("clusters").items) {
            require(cluster.kind == Value::Array && (cluster.items.size() == 4 || cluster.items.size() == 5));
            clustered += std::size_t(cluster.items[0].number);
            if (cluster.items.size() == 5) {
                require(level->zoom == closestZoom && cluster.items[4].items.size() == cluster.items[0].number);
                for (const Value &member : cluster.items[4].items)
                    seen.pin(member);
            }
        }
        for (const Value &group : tile.field("groups").items)
            seen.pin(group);
        aloneSoFar += tile.field("groups").items.size();
        require(clustered + aloneSoFar == groupsOnMap);
    }
    std::size_t placed = 0;
    for (std::size_t group = 0; group < groups.groupCount(); ++group) {
        require(seen.times[group] <= 1);
        placed += std::size_t(seen.times[group]);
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
