#include "publish/tile_files.h"

#include "publish/data_file.h"

#include <unordered_map>

#include <span>

namespace {

void appendPin(QByteArray &bytes, std::uint32_t group, const TileSetting &setting)
{
    const GroupPin &pin = setting.pins[group];
    bytes += '[';
    appendNumber(bytes, (long long)group);
    bytes += ',';
    appendNumber(bytes, pin.latitude);
    bytes += ',';
    appendNumber(bytes, pin.longitude);
    bytes += ',';
    appendStringLiteral(bytes, setting.groups.lead(group).title());
    bytes += ']';
}

// The "pictures" of a file: for each of its clusters, groups and spread
// members, an index into the thumbnails it names, each named once.
class TilePictures {
public:
    explicit TilePictures(const GroupPictures &pictures)
        : pictures(pictures)
    {
    }

    void addItem(QByteArray &to, const ClusterItem &item)
    {
        add(to, item.newest == 0 ? noThumbnail : pictures.thumbnailOf[groupOfRank(item.newest)]);
    }

    void addGroup(QByteArray &to, std::uint32_t group) { add(to, pictures.thumbnailOf[group]); }

    bool anyNamed() const { return !named.empty(); }

    // One after another in one string: all names are as long.
    void appendNames(QByteArray &to) const
    {
        to += '"';
        for (const std::uint32_t name : named)
            to += pictures.names[name];
        to += '"';
    }

private:
    void add(QByteArray &to, std::uint32_t thumbnail)
    {
        if (!to.isEmpty())
            to += ',';
        if (thumbnail == noThumbnail) {
            to += "-1";
            return;
        }
        const auto [known, added] = local.try_emplace(thumbnail, std::uint32_t(named.size()));
        if (added)
            named.push_back(thumbnail);
        appendNumber(to, (long long)known->second);
    }

    const GroupPictures &pictures;
    std::unordered_map<std::uint32_t, std::uint32_t> local;
    std::vector<std::uint32_t> named;
};

void appendPictures(QByteArray &bytes, const ClusterLevel &level, std::span<const std::uint32_t> items,
                    const TileSetting &setting)
{
    TilePictures pictures(*setting.pictures);
    QByteArray clusters, groups, members;
    for (const std::uint32_t number : items) {
        const ClusterItem &item = level.items[number];
        if (item.count != 1)
            continue;
        pictures.addGroup(groups, item.firstGroup);
    }
    for (const std::uint32_t number : items) {
        const ClusterItem &item = level.items[number];
        if (item.count < 2)
            continue;
        pictures.addItem(clusters, item);
        if (item.partingZoom > setting.closestZoom && !level.memberEnds.empty()) {
            QByteArray spread;
            const std::uint32_t begin = number == 0 ? 0 : level.memberEnds[number - 1];
            for (std::uint32_t member = begin; member < level.memberEnds[number]; ++member)
                pictures.addGroup(spread, level.members[member]);
            members += members.isEmpty() ? "[" : ",[";
            members += spread + ']';
        }
    }
    if (!pictures.anyNamed())
        return;
    bytes += ",\n\"pictures\":{\"names\":";
    pictures.appendNames(bytes);
    bytes += ",\n\"clusters\":[" + clusters + "],\n\"groups\":[" + groups + "],\n\"members\":[" + members + "]}";
}

}

QByteArray tileFileBytes(const ClusterLevel &level, const Region &region, std::span<const std::uint32_t> items,
                         const TileSetting &setting)
{
    QByteArray bytes;
    bytes += "geofoldTile({\"z\":";
    appendNumber(bytes, (long long)level.zoom);
    bytes += ",\"r\":";
    appendNumber(bytes, (long long)region.zoom);
    bytes += ",\"x\":";
    appendNumber(bytes, (long long)region.x);
    bytes += ",\"y\":";
    appendNumber(bytes, (long long)region.y);
    bytes += ",\n\"clusters\":[";
    bool first = true;
    for (const std::uint32_t number : items) {
        const ClusterItem &item = level.items[number];
        if (item.count < 2)
            continue;
        bytes += first ? "\n[" : ",\n[";
        first = false;
        appendNumber(bytes, (long long)item.count);
        bytes += ',';
        appendNumber(bytes, latitudeOf(item.position.y));
        bytes += ',';
        appendNumber(bytes, longitudeOf(item.position.x));
        bytes += ',';
        appendNumber(bytes, (long long)item.partingZoom);
        if (item.partingZoom > setting.closestZoom && !level.memberEnds.empty()) {
            bytes += ",[";
            const std::uint32_t begin = number == 0 ? 0 : level.memberEnds[number - 1];
            for (std::uint32_t member = begin; member < level.memberEnds[number]; ++member) {
                if (member != begin)
                    bytes += ',';
                appendPin(bytes, level.members[member], setting);
            }
            bytes += ']';
        }
        bytes += ']';
    }
    bytes += "],\n\"groups\":[";
    first = true;
    for (const std::uint32_t number : items) {
        const ClusterItem &item = level.items[number];
        if (item.count != 1)
            continue;
        bytes += first ? "\n" : ",\n";
        first = false;
        appendPin(bytes, item.firstGroup, setting);
    }
    bytes += ']';
    if (setting.pictures)
        appendPictures(bytes, level, items, setting);
    bytes += "});\n";
    return bytes;
}
