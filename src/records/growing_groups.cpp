/*
 * Hands groups from one forming thread to readers through two arrays sized at construction.
 * openGroup and closeGroup fill them in turn, out of the readers' sight, until publish stores a
 * new state; finishedThrough waits on that state and returns views that end at the last published
 * group.
 */
#include "records/growing_groups.h"

#include <stdexcept>

GrowingGroups::GrowingGroups(const PlaceList &places, std::size_t memberCount, std::size_t mostGroups,
                             unsigned threads)
    : placeList(places)
    , members(makeVectorOnThreads<PlaceNumber>(memberCount, threads, [](std::size_t) { return PlaceNumber(0); }))
    , groupEnds(makeVectorOnThreads<PlaceNumber>(mostGroups, threads, [](std::size_t) { return PlaceNumber(0); }))
{
}

std::span<PlaceNumber> GrowingGroups::openGroup(std::size_t size)
{
    if (closedGroups == groupEnds.size() || size > members.size() - filledMembers)
        throw std::length_error("more groups or members than the room made for them");
    openSize = size;
    return {members.data() + filledMembers, size};
}

void GrowingGroups::closeGroup()
{
    filledMembers += openSize;
    openSize = 0;
    groupEnds[closedGroups++] = static_cast<PlaceNumber>(filledMembers);
    if (filledMembers - publishedMembers >= batchMembers)
        publish(false);
}

void GrowingGroups::finish()
{
    publish(true);
}

void GrowingGroups::publish(bool last)
{
    publishedMembers = filledMembers;
    // The release pairs with the acquire in finishedThrough, so a reader that sees the count also
    // sees the array entries written before it. Three closed groups make 6, or 7 from finish().
    state.store(std::uint64_t(closedGroups) * 2 + (last ? 1 : 0), std::memory_order_release);
    state.notify_all();
}

GroupsView GrowingGroups::finishedThrough(std::size_t count) const
{
    for (std::uint64_t seen = state.load(std::memory_order_acquire);;
         seen = state.load(std::memory_order_acquire)) {
        const std::size_t groups = seen / 2;
        if (seen % 2 == 1 || (groups > 0 && groupEnds[groups - 1] >= count) || count == 0)
            return finishedView(seen);
        // Returns at once if the state has moved on since it was read, so no wake is missed.
        state.wait(seen, std::memory_order_acquire);
    }
}

GroupsView GrowingGroups::finishedView(std::uint64_t seen) const
{
    const std::size_t groups = seen / 2;
    const std::size_t finishedMembers = groups == 0 ? 0 : groupEnds[groups - 1];
    return {placeList, std::span<const PlaceNumber>(members.data(), finishedMembers),
            std::span<const PlaceNumber>(groupEnds.data(), groups)};
}
