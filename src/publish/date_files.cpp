/*
 * Writes the dates of a region's items as script bytes: first the clusters' histograms and pairs
 * of days, then the days of single groups and of listed members. LevelDates has to be made before,
 * as it turns an item's position in the level into the number under which LevelDays keeps that
 * cluster's dates. dateFileBytes then walks the same items twice, once for each section. Days are
 * written as steps, so the lists must arrive in ascending order.
 */
#include "publish/date_files.h"

#include "publish/file_bytes.h"
#include "publish/level_files.h"

#include <span>

namespace {

// Numbers after the first as the step from the one before: days lie close.
void appendGroupDays(FileBytes &bytes, std::uint32_t group, std::span<const std::uint32_t> days)
{
    // Group 7 with days 10, 12 and 15 becomes [7,10,2,3]; the subtraction is unsigned, so a day
    // out of order would wrap to a huge step.
    bytes.put('[');
    bytes.number((long long)group);
    std::uint32_t last = 0;
    for (const std::uint32_t day : days) {
        bytes.put(',');
        bytes.number((long long)(day - last));
        last = day;
    }
    bytes.put(']');
}

void appendClusterDays(FileBytes &bytes, const LevelDays &dates, std::uint32_t cluster, bool withBox)
{
    bytes.put("[[");
    std::uint32_t last = 0;
    bool first = true;
    for (const DayCount &entry : dates.histogramOfCluster(cluster)) {
        if (!first)
            bytes.put(',');
        first = false;
        bytes.number((long long)(entry.day - last));
        bytes.put(',');
        bytes.number((long long)entry.count);
        last = entry.day;
    }
    bytes.put("],[");
    last = 0;
    first = true;
    for (const DayPair &pair : dates.pairsOfCluster(cluster)) {
        if (!first)
            bytes.put(',');
        first = false;
        // Pairs are sorted by their first day, which may repeat and then gives a step of 0. Pairs
        // (10,12) and (10,15), counted 1 and 2, become 10,2,1,0,5,2.
        bytes.number((long long)(pair.first - last));
        bytes.put(',');
        bytes.number((long long)(pair.second - pair.first));
        bytes.put(',');
        bytes.number((long long)pair.count);
        last = pair.first;
    }
    bytes.put(']');
    if (withBox) {
        const DayBox &box = dates.boxOfCluster(cluster);
        bytes.put(",[");
        bytes.number(box.south);
        bytes.put(',');
        bytes.number(box.west);
        bytes.put(',');
        bytes.number(box.north);
        bytes.put(',');
        bytes.number(box.east);
        bytes.put(']');
    }
    bytes.put(']');
}

}

LevelDates::LevelDates(const ClusterLevel &level, const LevelDays &days)
    : days(days)
    , clusterNumbers(level.items.size())
{
    std::uint32_t clusters = 0;
    for (std::size_t item = 0; item < level.items.size(); ++item) {
        // Counts in the same order and by the same test as LevelDays::framed, so the numbers
        // agree. Single items keep 0, which is also a real cluster's number, so look up clusters
        // only.
        if (level.items[item].count > 1)
            clusterNumbers[item] = clusters++;
    }
}

QByteArray dateFileBytes(const ClusterLevel &level, const Region &region, std::span<const std::uint32_t> items,
                         const LevelDates &dates, const DateFileSetting &setting)
{
    FileBytes bytes;
    putLevelFileHead(bytes, "geofoldDates", level.zoom, region);
    bool first = true;
    // The boxes are for showing all of a range's places, found at zoom 0.
    const bool withBoxes = level.zoom == 0;
    for (const std::uint32_t number : items) {
        if (level.items[number].count < 2)
            continue;
        bytes.put(first ? "\n" : ",\n");
        first = false;
        appendClusterDays(bytes, dates.days, dates.clusterNumbers[number], withBoxes);
    }
    bytes.put("],\n\"groups\":[");
    first = true;
    const auto group = [&](std::uint32_t number) {
        const auto days = setting.days.of(number);
        // Undated groups are left out before the separator is written, so no stray comma appears.
        if (days.empty())
            return;
        bytes.put(first ? "\n" : ",\n");
        first = false;
        appendGroupDays(bytes, number, days);
    };
    for (const std::uint32_t number : items) {
        const ClusterItem &item = level.items[number];
        if (item.count == 1) {
            group(item.firstGroup);
        } else if (item.partingZoom > setting.closestZoom && !level.memberEnds.empty()) {
            // Ends of 3 and 5 give item 1 the members at 3 and 4.
            const std::uint32_t begin = number == 0 ? 0 : level.memberEnds[number - 1];
            for (std::uint32_t member = begin; member < level.memberEnds[number]; ++member)
                group(level.members[member]);
        }
    }
    bytes.put("]});\n");
    return bytes.take();
}
