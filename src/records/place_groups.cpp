#include "records/place_groups.h"

#include <numeric>

std::span<const PlaceNumber> PlaceGroups::group(std::size_t index) const
{
    const PlaceNumber begin = index == 0 ? 0 : groupEnds[index - 1];
    return {members.data() + begin, groupEnds[index] - begin};
}

std::span<PlaceNumber> PlaceGroups::group(std::size_t index)
{
    const PlaceNumber begin = index == 0 ? 0 : groupEnds[index - 1];
    return {members.data() + begin, groupEnds[index] - begin};
}

PlaceGroups singlePlaceGroups(PlaceList places)
{
    PlaceGroups groups;
    groups.members.resize(places.size());
    std::iota(groups.members.begin(), groups.members.end(), PlaceNumber(0));
    groups.groupEnds.resize(places.size());
    std::iota(groups.groupEnds.begin(), groups.groupEnds.end(), PlaceNumber(1));
    groups.places = std::move(places);
    return groups;
}
