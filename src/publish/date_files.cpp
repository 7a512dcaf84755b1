#include "publish/date_files.h"

#include "publish/data_file.h"

#include <span>

namespace {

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

void appendClusterDays(QByteArray &bytes, const LevelDays &dates, std::uint32_t cluster, bool withBox)
{
    bytes += "[[";
    std::uint32_t last = 0;
    bool first = true;
    for (const DayCount &entry : dates.histogramOfCluster(cluster)) {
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
    for (const DayPair &pair : dates.pairsOfCluster(cluster)) {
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
        const DayBox &box = dates.boxOfCluster(cluster);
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

}

LevelDates::LevelDates(const ClusterLevel &level, const LevelDays &days)
    : days(days)
    , clusterNumbers(level.items.size())
{
    std::uint32_t clusters = 0;
    for (std::size_t item = 0; item < level.items.size(); ++item) {
        if (level.items[item].count > 1)
            clusterNumbers[item] = clusters++;
    }
}

QByteArray dateFileBytes(const ClusterLevel &level, const Region &region, std::span<const std::uint32_t> items,
                         const LevelDates &dates, const DateFileSetting &setting)
{
    QByteArray bytes;
    bytes += "geofoldDates({\"z\":";
    appendNumber(bytes, (long long)level.zoom);
    bytes += ",\"r\":";
    appendNumber(bytes, (long long)region.zoom);
    bytes += ",\"x\":";
    appendNumber(bytes, (long long)region.x);
    bytes += ",\"y\":";
    appendNumber(bytes, (long long)region.y);
    bytes += ",\n\"clusters\":[";
    bool first = true;
    // The boxes are for showing all of a range's places, found at zoom 0.
    const bool withBoxes = level.zoom == 0;
    for (const std::uint32_t number : items) {
        if (level.items[number].count < 2)
            continue;
        bytes += first ? "\n" : ",\n";
        first = false;
        appendClusterDays(bytes, dates.days, dates.clusterNumbers[number], withBoxes);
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
    for (const std::uint32_t number : items) {
        const ClusterItem &item = level.items[number];
        if (item.count == 1) {
            group(item.firstGroup);
        } else if (item.partingZoom > setting.closestZoom && !level.memberEnds.empty()) {
            const std::uint32_t begin = number == 0 ? 0 : level.memberEnds[number - 1];
            for (std::uint32_t member = begin; member < level.memberEnds[number]; ++member)
                group(level.members[member]);
        }
    }
    bytes += "]});\n";
    return bytes;
}
