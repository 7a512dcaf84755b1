#pragma once
// Groups formed one after another, in their final order, by one thread,
// while other threads read the ones already finished: the map's writer can
// start on the first groups while the melding still forms the later ones.
// Finished groups never change again.

#include "parallel/uninitialized_vector.h"
#include "records/place_groups.h"

#include <atomic>
#include <cstdint>
#include <span>
#include <vector>

class GrowingGroups {
public:
    // Room for `memberCount` members of `places` in at most `mostGroups`
    // groups, made on `threads` threads, so that the forming thread does
    // not stop to fault it in.
    GrowingGroups(const PlaceList &places, std::size_t memberCount, std::size_t mostGroups, unsigned threads);

    // For the thread that forms the groups: room for the next group's
    // `size` members, to be filled before closeGroup().
    std::span<PlaceNumber> openGroup(std::size_t size);
    // Ends the open group; readers see it with the next batch.
    void closeGroup();
    // Lets readers see every closed group, and tells them no more will come.
    void finish();

    // For readers: the members that every group will hold in the end.
    std::size_t memberCount() const { return members.size(); }
    const PlaceList &places() const { return placeList; }
    // Waits until the finished groups hold the first `count` members (or
    // every group is finished), and returns the finished groups.
    GroupsView finishedThrough(std::size_t count) const;

private:
    // Readers are woken for a batch of about this many members, not for
    // each group: every waiting reader wakes, and waking a dozen for each
    // piece of the map kept the forming thread from its work.
    static constexpr std::size_t batchMembers = 16384;

    void publish(bool last);
    GroupsView finishedView(std::uint64_t state) const;

    const PlaceList &placeList;
    UninitializedVector<PlaceNumber> members;
    UninitializedVector<PlaceNumber> groupEnds;
    // Of the forming thread only.
    std::size_t closedGroups = 0;
    std::size_t filledMembers = 0;
    std::size_t openSize = 0;
    std::size_t publishedMembers = 0;
    // The finished groups' count, times two, plus one once all are finished.
    std::atomic<std::uint64_t> state{0};
};
