#include "publish/date_files.h"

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

// Numbers after the first as the step from the one before: days lie close.
void appendGroupDays(QByteArray &bytes, std::uint32_t group, std::span<const std::uint32_t> days)
{
    bytes += '[';
    appendNumber(bytes, (long long)group);
    std::uint32_t last = 0;
    for (const std::uint32_t day : days) {
        bytes += ',';
        appendNumber(bytes, (long long)(day - last));
        last = day;
    }
    bytes += ']';
}

void appendClusterDays(QByteArray &bytes, const LevelDays &dates, std::size_t item, bool withBox)
{
    bytes += "[[";
    std::uint32_t last = 0;
    bool first = true;
    for (const DayCount &entry : dates.histogram(item)) {
        if (!first)
            bytes += ',';
        first = false;
        appendNumber(bytes, (long long)(entry.day - last));
        bytes += ',';
        appendNumber(bytes, (long long)entry.count);
        last = entry.day;
    }
    bytes += "],[";
    last = 0;
    first = true;
    for (const DayPair &pair : dates.pairs(item)) {
        if (!first)
            bytes += ',';
        first = false;
        appendNumber(bytes, (long long)(pair.first - last));
        bytes += ',';
        appendNumber(bytes, (long long)(pair.second - pair.first));
        bytes += ',';
        appendNumber(bytes, (long long)pair.count);
        last = pair.first;
    }
    bytes += ']';
    if (withBox) {
        const DayBox &box = dates.box(item);
        bytes += ",[";
        appendNumber(bytes, box.south);
        bytes += ',';
        appendNumber(bytes, box.west);
        bytes += ',';
        appendNumber(bytes, box.north);
        bytes += ',';
        appendNumber(bytes, box.east);
        bytes += ']';
    }
    bytes += ']';
}

QByteArray dateFileBytes(const ClusterLevel &level, int zoom, const Region &region, std::span<const InRegion> items,
                         const LevelDays &dates, const DateFileSetting &setting)
{
    QByteArray bytes;
    bytes += "geofoldDates({\"z\":";
    appendNumber(bytes, (long long)zoom);
    bytes += ",\"r\":";
    appendNumber(bytes, (long long)region.zoom);
    bytes += ",\"x\":";
    appendNumber(bytes, (long long)region.x);
    bytes += ",\"y\":";
    appendNumber(bytes, (long long)region.y);
    bytes += ",\n\"clusters\":[";
    bool first = true;
    // The boxes are for showing all of a range's places, found at zoom 0.
    const bool withBoxes = zoom == 0;
    for (const InRegion &entry : items) {
        if (level.items[entry.item].count < 2)
            continue;
        bytes += first ? "\n" : ",\n";
        first = false;
        appendClusterDays(bytes, dates, entry.item, withBoxes);
    }
    bytes += "],\n\"groups\":[";
    first = true;
    const auto group = [&](std::uint32_t number) {
        const auto days = setting.days.of(number);
        if (days.empty())
            return;
        bytes += first ? "\n" : ",\n";
        first = false;
        appendGroupDays(bytes, number, days);
    };
    for (const InRegion &entry : items) {
        const ClusterItem &item = level.items[entry.item];
        if (item.count == 1) {
            if (setting.aloneZooms[item.firstGroup] == zoom)
                group(item.firstGroup);
        } else if (item.partingZoom > setting.closestZoom && !level.memberEnds.empty()) {
            const std::uint32_t begin = entry.item == 0 ? 0 : level.memberEnds[entry.item - 1];
            for (std::uint32_t member = begin; member < level.memberEnds[entry.item]; ++member)
                group(level.members[member]);
        }
    }
    bytes += "]});\n";
    return bytes;
}

}

bool writeDateLevel(const ClusterLevel &level, const LevelDays &dates, const DateFileSetting &setting,
                    QString &problem)
{
    const int zoom = level.zoom;
    // The items the tile files hold, so that each date file stands beside one.
    std::vector<std::uint32_t> shown;
    for (std::size_t item = 0; item < level.items.size(); ++item) {
        if (level.items[item].count > 1 || setting.aloneZooms[level.items[item].firstGroup] == zoom)
            shown.push_back(std::uint32_t(item));
    }
    if (shown.empty())
        return true;
    const QString folder = setting.versionFolder + QStringLiteral("/dates/") + QString::number(zoom);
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
        if (!writeWholeFile(path, dateFileBytes(level, zoom, region, items, dates, setting), fileProblem))
            failure.set(fileProblem);
    });
    if (failure.known()) {
        problem = failure.text();
        return false;
    }
    return true;
}
