/*
 * Builds the bytes of one tile's file: its clusters, its single groups and, when there are
 * pictures, the thumbnails of both. tileFileBytes first gathers the groups to be shown as pins,
 * has FilePins look up their data in one go, and then writes them while walking the same items
 * again. Pins are matched to items by nothing but their order, so the gathering, the writing and
 * appendPictures must visit items and members alike and agree on which clusters are spread.
 */
#include "publish/tile_files.h"

#include "publish/data_file.h"
#include "publish/file_bytes.h"
#include "publish/level_files.h"

#include <unordered_map>

#include <span>

namespace {

// The pins a file lists, the groups of spread clusters first, in their
// clusters' order, then the file's single groups, with their positions,
// their leads' titles and their thumbnails. These are found a step at a
// time over all the pins: the steps of different pins do not wait for one
// another, so the processor has many of the scattered reads under way at
// once, where a pin found whole would wait for several in a row.
class FilePins {
public:
    // All groups are added before find, which sizes the other vectors by the groups it sees.
    void add(std::uint32_t group) { groups.push_back(group); }

    void find(const TileSetting &setting)
    {
        const PlaceGroups &places = setting.groups;
        const std::size_t count = groups.size();
        positions.resize(count);
        for (std::size_t pin = 0; pin < count; ++pin)
            positions[pin] = setting.pins[groups[pin]];
        // Without pictures this vector stays empty, so thumbnail() may be asked only when
        // setting.pictures is set.
        if (setting.pictures) {
            thumbnails.resize(count);
            for (std::size_t pin = 0; pin < count; ++pin)
                thumbnails[pin] = setting.pictures->thumbnailOf[groups[pin]];
        }
        steps.resize(count);
        // First the index in members at which the group begins, which is where the group before it
        // ends: with groupEnds 3, 5, 9, group 1 begins at 3 and group 0 at 0.
        for (std::size_t pin = 0; pin < count; ++pin)
            steps[pin] = groups[pin] == 0 ? 0 : places.groupEnds[groups[pin] - 1];
        // The same vector now takes the number of the place found there, the group's first member,
        // which is its lead.
        for (std::size_t pin = 0; pin < count; ++pin)
            steps[pin] = places.members[steps[pin]];
        leads.resize(count);
        for (std::size_t pin = 0; pin < count; ++pin)
            leads[pin] = &places.places[steps[pin]];
        titles.resize(count);
        // Views into the places' own bytes, not copies, so the groups must outlive this object.
        for (std::size_t pin = 0; pin < count; ++pin)
            titles[pin] = leads[pin]->title();
    }

    // Writes [group, latitude, longitude, title]. The thumbnail is not part of it; appendPictures
    // lists those separately, in the same order.
    void append(FileBytes &bytes, std::size_t pin) const
    {
        bytes.put('[');
        bytes.number((long long)groups[pin]);
        bytes.put(',');
        bytes.number(positions[pin].latitude);
        bytes.put(',');
        bytes.number(positions[pin].longitude);
        bytes.put(',');
        bytes.stringLiteral(titles[pin]);
        bytes.put(']');
    }

    // About the bytes of the pins' texts, so that a file is made in one piece.
    std::size_t textBytes() const
    {
        std::size_t bytes = 0;
        for (const QByteArrayView title : titles)
            bytes += std::size_t(title.size()) + 48;
        return bytes;
    }

    std::uint32_t thumbnail(std::size_t pin) const { return thumbnails[pin]; }
    std::size_t size() const { return groups.size(); }

private:
    std::vector<std::uint32_t> groups;
    std::vector<GroupPin> positions;
    std::vector<std::uint32_t> thumbnails;
    std::vector<std::uint32_t> steps;
    std::vector<const StoredPlace *> leads;
    std::vector<QByteArrayView> titles;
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
        // A newest of 0 stands for no picture; any other value is a rank, which leads to a group
        // and from there to its thumbnail.
        add(to, item.newest == 0 ? noThumbnail : pictures.thumbnailOf[pictures.groupOfRank(item.newest)]);
    }

    bool anyNamed() const { return !named.empty(); }

    // One after another in one string: all names are as long.
    void appendNames(FileBytes &to) const
    {
        to.put('"');
        for (const std::uint32_t name : named)
            to.putBytes(pictures.names[name]);
        to.put('"');
    }

    // The comma depends on the string being added to, but the numbering is shared by all strings
    // of the file. Thumbnails 7, 9, 7 become 0, 1, 0, whichever lists they fall in, and a missing
    // one becomes -1, so that each list keeps its places.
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

private:
    const GroupPictures &pictures;
    std::unordered_map<std::uint32_t, std::uint32_t> local;
    std::vector<std::uint32_t> named;
};

// `spreadPins`: how many of the pins are groups of spread clusters.
void appendPictures(FileBytes &bytes, const ClusterLevel &level, std::span<const std::uint32_t> items,
                    const TileSetting &setting, const FilePins &pins, std::size_t spreadPins)
{
    TilePictures pictures(*setting.pictures);
    QByteArray clusters, groups, members;
    // The pins from spreadPins on are the single groups, in the order the file's "groups" has
    // them.
    for (std::size_t single = spreadPins; single < pins.size(); ++single)
        pictures.add(groups, pins.thumbnail(single));
    std::size_t spread = 0;
    for (const std::uint32_t number : items) {
        const ClusterItem &item = level.items[number];
        if (item.count < 2)
            continue;
        pictures.addItem(clusters, item);
        // The same test as spreads in tileFileBytes. If the two differed, the running number below
        // would give members the thumbnails of other pins.
        if (item.partingZoom > setting.closestZoom && !level.memberEnds.empty()) {
            QByteArray spreadThumbnails;
            const std::uint32_t begin = number == 0 ? 0 : level.memberEnds[number - 1];
            for (std::uint32_t member = begin; member < level.memberEnds[number]; ++member)
                pictures.add(spreadThumbnails, pins.thumbnail(spread++));
            // One inner list for each spread cluster; a cluster that parts within the zooms adds
            // none, so these lists are fewer than the clusters when such clusters are present.
            members += members.isEmpty() ? "[" : ",[";
            members += spreadThumbnails + ']';
        }
    }
    // When every entry is -1 the whole "pictures" part is left out.
    if (!pictures.anyNamed())
        return;
    bytes.put(",\n\"pictures\":{\"names\":");
    pictures.appendNames(bytes);
    bytes.put(",\n\"clusters\":[");
    bytes.putBytes(clusters);
    bytes.put("],\n\"groups\":[");
    bytes.putBytes(groups);
    bytes.put("],\n\"members\":[");
    bytes.putBytes(members);
    bytes.put("]}");
}

}

QByteArray tileFileBytes(const ClusterLevel &level, const Region &region, std::span<const std::uint32_t> items,
                         const TileSetting &setting)
{
    // A cluster is spread when no zoom of the map parts it: with a closest zoom of 18, a
    // partingZoom of 19 spreads it and one of 18 does not. A level without memberEnds has no
    // members to list, so nothing spreads there.
    const auto spreads = [&](const ClusterItem &item) {
        return item.count > 1 && item.partingZoom > setting.closestZoom && !level.memberEnds.empty();
    };
    FilePins pins;
    for (const std::uint32_t number : items) {
        if (!spreads(level.items[number]))
            continue;
        // memberEnds holds running ends by item number in the whole level, not by position in this
        // tile's items.
        const std::uint32_t begin = number == 0 ? 0 : level.memberEnds[number - 1];
        for (std::uint32_t member = begin; member < level.memberEnds[number]; ++member)
            pins.add(level.members[member]);
    }
    // Taken between the two loops: pins below this number belong to spread clusters, the rest are
    // single groups.
    const std::size_t spreadPins = pins.size();
    for (const std::uint32_t number : items) {
        if (level.items[number].count == 1)
            pins.add(level.items[number].firstGroup);
    }
    pins.find(setting);
    std::size_t pin = 0;

    FileBytes bytes;
    // An estimate from the number of items and the length of the titles.
    bytes.reserve(qsizetype(96 + 48 * items.size() + pins.textBytes()));
    putLevelFileHead(bytes, "geofoldTile", level.zoom, region);
    bool first = true;
    for (const std::uint32_t number : items) {
        const ClusterItem &item = level.items[number];
        if (item.count < 2)
            continue;
        bytes.put(first ? "\n[" : ",\n[");
        first = false;
        bytes.number((long long)item.count);
        bytes.put(',');
        bytes.number(latitudeOf(item.position.y));
        bytes.put(',');
        bytes.number(longitudeOf(item.position.x));
        bytes.put(',');
        bytes.number((long long)item.partingZoom);
        // A spread cluster has a fifth element, the list of its pins; the others end after the
        // parting zoom.
        if (spreads(item)) {
            bytes.put(",[");
            const std::uint32_t begin = number == 0 ? 0 : level.memberEnds[number - 1];
            for (std::uint32_t member = begin; member < level.memberEnds[number]; ++member) {
                if (member != begin)
                    bytes.put(',');
                pins.append(bytes, pin++);
            }
            bytes.put(']');
        }
        bytes.put(']');
    }
    bytes.put("],\n\"groups\":[");
    first = true;
    for (const std::uint32_t number : items) {
        const ClusterItem &item = level.items[number];
        if (item.count != 1)
            continue;
        bytes.put(first ? "\n" : ",\n");
        first = false;
        // The spread pins have all been written by now, so the running number stands at spreadPins
        // when this loop starts.
        pins.append(bytes, pin++);
    }
    bytes.put(']');
    if (setting.pictures)
        appendPictures(bytes, level, items, setting, pins, spreadPins);
    // Closes the object and the call that the file's head opened.
    bytes.put("});\n");
    return bytes.take();
}
