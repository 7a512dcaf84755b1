#pragma once
// How the site targets take an input: its first byte picks the meld
// distance, the rest is one location file's bytes, read, melded and each
// group ordered by date as geofold does.

#include "grouping/date_order.h"
#include "grouping/meld.h"
#include "records/location_file_reader.h"
#include "records/place_groups.h"

#include <QByteArrayView>

#include <cstdint>
#include <iterator>

inline PlaceGroups meldedInput(const std::uint8_t *data, std::size_t size)
{
    static const double thresholdsKm[] = {2.0, 0.0, 50.0, 0.001, 1e9};
    const double thresholdKm = thresholdsKm[data[0] % std::size(thresholdsKm)];
    const QByteArrayView content(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));
    LocationFileReading reading = readLocationBytes(content, QStringLiteral("trip"), QStringLiteral("first.jpg"));
    PlaceGroups groups = singlePlaceGroups(PlaceList(std::move(reading.places)));
    meldGroups(groups, thresholdKm);
    sortMembersByDate(groups);
    return groups;
}
