#include "publish/newest_pictures.h"

#include "parallel/range_work.h"

#include <algorithm>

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

std::uint32_t groupOfRank(std::uint64_t rank)
{
    return ~std::uint32_t(rank);
}

GroupPictures newestPictures(const PlaceGroups &groups, const std::vector<std::uint32_t> &thumbnailOfPlace,
                             std::vector<QByteArray> names, unsigned threads)
{
    GroupPictures pictures;
    pictures.names = std::move(names);
    pictures.thumbnailOf.assign(groups.groupCount(), noThumbnail);
    pictures.rankOf.assign(groups.groupCount(), 0);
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
                pictures.rankOf[group] = newestDay << 32 | ~std::uint32_t(group);
        }
    });
    return pictures;
}
