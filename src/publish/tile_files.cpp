#include "publish/tile_files.h"

#include "parallel/parallel_sort.h"
#include "publish/data_file.h"
#include "publish/work_queue.h"

#include <QDir>

#include <unordered_map>

#include <span>

namespace {

struct InRegion {
    std::uint64_t region;
    std::uint32_t item;
};

void appendPin(QByteArray &bytes, std::uint32_t group, const GroupPin &pin)
{
    bytes += '[';
    appendNumber(bytes, (long long)group);
    bytes += ',';
    appendNumber(bytes, pin.latitude);
    bytes += ',';
    appendNumber(bytes, pin.longitude);
    bytes += ',';
    appendStringLiteral(bytes, pin.title);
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

void appendPictures(QByteArray &bytes, const ClusterLevel &level, std::span<const InRegion> items,
                    const TileSetting &setting)
{
    TilePictures pictures(*setting.pictures);
    QByteArray clusters, groups, members;
    for (const InRegion &entry : items) {
        const ClusterItem &item = level.items[entry.item];
        if (item.count != 1)
            continue;
        pictures.addGroup(groups, item.firstGroup);
    }
    for (const InRegion &entry : items) {
        const ClusterItem &item = level.items[entry.item];
        if (item.count < 2)
            continue;
        pictures.addItem(clusters, item);
        if (item.partingZoom > setting.closestZoom && !level.memberEnds.empty()) {
            QByteArray spread;
            const std::uint32_t begin = entry.item == 0 ? 0 : level.memberEnds[entry.item - 1];
            for (std::uint32_t member = begin; member < level.memberEnds[entry.item]; ++member)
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

QByteArray tileFileBytes(const ClusterLevel &level, int zoom, const Region &region, std::span<const InRegion> items,
                         const TileSetting &setting)
{
    QByteArray bytes;
    bytes += "geofoldTile({\"z\":";
    appendNumber(bytes, (long long)zoom);
    bytes += ",\"r\":";
    appendNumber(bytes, (long long)region.zoom);
    bytes += ",\"x\":";
    appendNumber(bytes, (long long)region.x);
    bytes += ",\"y\":";
    appendNumber(bytes, (long long)region.y);
    bytes += ",\n\"clusters\":[";
    bool first = true;
    for (const InRegion &entry : items) {
        const ClusterItem &item = level.items[entry.item];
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
            const std::uint32_t begin = entry.item == 0 ? 0 : level.memberEnds[entry.item - 1];
            for (std::uint32_t member = begin; member < level.memberEnds[entry.item]; ++member) {
                if (member != begin)
                    bytes += ',';
                appendPin(bytes, level.members[member], setting.pins[level.members[member]]);
            }
            bytes += ']';
        }
        bytes += ']';
    }
    bytes += "],\n\"groups\":[";
    first = true;
    for (const InRegion &entry : items) {
        const ClusterItem &item = level.items[entry.item];
        if (item.count != 1)
            continue;
        bytes += first ? "\n" : ",\n";
        first = false;
        appendPin(bytes, item.firstGroup, setting.pins[item.firstGroup]);
    }
    bytes += ']';
    if (setting.pictures)
        appendPictures(bytes, level, items, setting);
    bytes += "});\n";
    return bytes;
}

}

bool writeTileLevel(const ClusterLevel &level, const TileSetting &setting, QString &problem)
{
    const int zoom = level.zoom;
    const auto written = [&](const ClusterItem &item) {
        return item.count > 1 || setting.aloneZooms[item.firstGroup] == zoom;
    };
    std::vector<std::uint32_t> shown;
    for (std::size_t item = 0; item < level.items.size(); ++item) {
        if (written(level.items[item]))
            shown.push_back(std::uint32_t(item));
    }
    if (shown.empty())
        return true;
    const QString folder = setting.versionFolder + QStringLiteral("/tiles/") + QString::number(zoom);
    if (!QDir().mkpath(folder)) {
        problem = QStringLiteral("cannot make the folder ") + folder;
        return false;
    }
    std::vector<InRegion> byRegion(shown.size());
    forEachRange(byRegion.size(), setting.threads, 16384, [&](std::size_t begin, std::size_t end) {
        for (std::size_t place = begin; place < end; ++place)
            byRegion[place] = {setting.regions.regionAt(level.items[shown[place]].position, zoom).key(), shown[place]};
    });
    parallelSort(
        std::span(byRegion),
        [](const InRegion &a, const InRegion &b) { return a.region != b.region ? a.region < b.region : a.item < b.item; },
        setting.threads, 16384);
    std::vector<std::size_t> fileStarts;
    for (std::size_t place = 0; place < byRegion.size(); ++place) {
        if (place == 0 || byRegion[place].region != byRegion[place - 1].region)
            fileStarts.push_back(place);
    }
    const std::size_t fileCount = fileStarts.size();
    fileStarts.push_back(byRegion.size());

    FirstProblem failure;
    forEachItem(fileCount, setting.threads, [&](std::size_t file) {
        if (failure.known())
            return;
        const std::span<const InRegion> items =
            std::span(byRegion).subspan(fileStarts[file], fileStarts[file + 1] - fileStarts[file]);
        const Region region = setting.regions.regionAt(level.items[items.front().item].position, zoom);
        const QString path = QStringLiteral("%1/%2-%3-%4.js").arg(folder).arg(region.zoom).arg(region.x).arg(region.y);
        QString fileProblem;
        if (!writeWholeFile(path, tileFileBytes(level, zoom, region, items, setting), fileProblem))
            failure.set(fileProblem);
    });
    if (failure.known()) {
        problem = failure.text();
        return false;
    }
    return true;
}
