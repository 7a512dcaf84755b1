#include "publish/tile_files.h"

#include "publish/data_file.h"

#include <unordered_map>

#include <span>

namespace {

// The pins a file lists, in the order it lists them, with their leads'
// titles. The titles are found a step at a time over all of them: the
// steps of different pins do not wait for one another, so the processor
// has many of the scattered reads under way at once, where a pin found
// whole would wait for five in a row.
class FilePins {
public:
    void add(std::uint32_t group) { groups.push_back(group); }

    void findTitles(const PlaceGroups &places)
    {
        const std::size_t count = groups.size();
        steps.resize(count);
        for (std::size_t pin = 0; pin < count; ++pin)
            steps[pin] = groups[pin] == 0 ? 0 : places.groupEnds[groups[pin] - 1];
        for (std::size_t pin = 0; pin < count; ++pin)
            steps[pin] = places.members[steps[pin]];
        leads.resize(count);
        for (std::size_t pin = 0; pin < count; ++pin)
            leads[pin] = &places.places[steps[pin]];
        titles.resize(count);
        for (std::size_t pin = 0; pin < count; ++pin)
            titles[pin] = leads[pin]->title();
    }

    // The next pin, in the order added.
    void appendNext(QByteArray &bytes, const TileSetting &setting)
    {
        const std::uint32_t group = groups[next];
        const GroupPin &pin = setting.pins[group];
        bytes += '[';
        appendNumber(bytes, (long long)group);
        bytes += ',';
        appendNumber(bytes, pin.latitude);
        bytes += ',';
        appendNumber(bytes, pin.longitude);
        bytes += ',';
        appendStringLiteral(bytes, titles[next]);
        bytes += ']';
        ++next;
    }

private:
    std::vector<std::uint32_t> groups;
    std::vector<std::uint32_t> steps;
    std::vector<const StoredPlace *> leads;
    std::vector<QByteArrayView> titles;
    std::size_t next = 0;
};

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
    const auto spreads = [&](const ClusterItem &item) {
        return item.count > 1 && item.partingZoom > setting.closestZoom && !level.memberEnds.empty();
    };
    FilePins pins;
    for (const std::uint32_t number : items) {
        if (!spreads(level.items[number]))
            continue;
        const std::uint32_t begin = number == 0 ? 0 : level.memberEnds[number - 1];
        for (std::uint32_t member = begin; member < level.memberEnds[number]; ++member)
            pins.add(level.members[member]);
    }
    for (const std::uint32_t number : items) {
        if (level.items[number].count == 1)
            pins.add(level.items[number].firstGroup);
    }
    pins.findTitles(setting.groups);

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
        if (spreads(item)) {
            bytes += ",[";
            const std::uint32_t begin = number == 0 ? 0 : level.memberEnds[number - 1];
            for (std::uint32_t member = begin; member < level.memberEnds[number]; ++member) {
                if (member != begin)
                    bytes += ',';
                pins.appendNext(bytes, setting);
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
        pins.appendNext(bytes, setting);
    }
    bytes += ']';
    if (setting.pictures)
        appendPictures(bytes, level, items, setting);
    bytes += "});\n";
    return bytes;
}
