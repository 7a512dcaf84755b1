/*
 * Cuts a group out of the shared member array using nothing but the groups' ends, and builds the
 * starting state in which each place is a group of one.
 */
#include "records/place_groups.h"

namespace {

template <typename Member>
std::span<Member> groupIn(Member *members, std::span<const PlaceNumber> groupEnds, std::size_t index)
{
    // A group begins where the one before it ends: with ends 2 and 5, group 1 holds members 2 to
    // 4.
    const PlaceNumber begin = index == 0 ? 0 : groupEnds[index - 1];
    return {members + begin, groupEnds[index] - begin};
}

}

std::span<const PlaceNumber> GroupsView::group(std::size_t index) const
{
    return groupIn(members.data(), groupEnds, index);
}

std::span<const PlaceNumber> PlaceGroups::group(std::size_t index) const
{
    return groupIn(members.data(), groupEnds, index);
}

std::span<PlaceNumber> PlaceGroups::group(std::size_t index)
{
    return groupIn(members.data(), groupEnds, index);
}

PlaceGroups singlePlaceGroups(PlaceList places, unsigned threads)
{
    PlaceGroups groups;
    groups.members =
        makeVectorOnThreads<PlaceNumber>(places.size(), threads, [](std::size_t place) { return PlaceNumber(place); });
    groups.groupEnds =
        makeVectorOnThreads<PlaceNumber>(places.size(), threads, [](std::size_t place) { return PlaceNumber(place + 1); });
    // Moved last, as both vectors take their length from it.
    groups.places = std::move(places);
    return groups;
}
