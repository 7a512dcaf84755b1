#include "publish/newest_pictures.h"

#include "parallel/parallel_sort.h"
#include "parallel/range_work.h"

#include <algorithm>
#include <functional>
#include <span>

namespace {

// 1 for an undated place, 2 and up by date; dates before the Julian
// period's start, which no camera wrote, count as its first day.
std::uint64_t dayRank(const QDate &date)
{
    if (!date.isValid())
        return 1;
    return 2 + std::uint64_t(std::clamp<qint64>(date.toJulianDay(), 0, 0xfffffff0));
}

}

GroupPictures newestPictures(const PlaceGroups &groups, const std::vector<std::uint32_t> &thumbnailOfPlace,
                             std::vector<QByteArray> names, unsigned threads)
{
    GroupPictures pictures;
    pictures.names = std::move(names);
    pictures.thumbnailOf.assign(groups.groupCount(), noThumbnail);
    // By group: the day of its newest picture above the group's number
    // turned over, so that of equal days the lower number is the greater.
    std::vector<std::uint64_t> newestOf(groups.groupCount(), 0);
    forEachRange(groups.groupCount(), threads, 16384, [&](std::size_t begin, std::size_t end) {
        for (std::size_t group = begin; group < end; ++group) {
            std::uint64_t newestDay = 0;
            for (const PlaceNumber place : groups.group(group)) {
                const std::uint32_t thumbnail = thumbnailOfPlace[place];
                if (thumbnail == noThumbnail)
                    continue;
                const std::uint64_t day = dayRank(groups.places[place].date());
                if (day < newestDay)
                    continue;
                newestDay = day;
                pictures.thumbnailOf[group] = thumbnail;
            }
            if (newestDay != 0)
                newestOf[group] = newestDay << 32 | ~std::uint32_t(group);
        }
    });
    std::vector<std::uint64_t> order;
    for (const std::uint64_t newest : newestOf) {
        if (newest != 0)
            order.push_back(newest);
    }
    parallelSort(std::span(order), std::less<>(), threads, 16384);
    pictures.rankOf.assign(groups.groupCount(), 0);
    pictures.groupsByRank.resize(order.size());
    for (std::size_t rank = 0; rank < order.size(); ++rank) {
        const std::uint32_t group = ~std::uint32_t(order[rank]);
        pictures.groupsByRank[rank] = group;
        pictures.rankOf[group] = std::uint32_t(rank + 1);
    }
    return pictures;
}
