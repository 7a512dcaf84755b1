#include "publish/tile_files.h"

#include "parallel/parallel_sort.h"
#include "publish/data_file.h"
#include "publish/work_queue.h"

#include <QDir>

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
    bytes += "]});\n";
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
