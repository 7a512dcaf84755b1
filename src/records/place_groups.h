#pragma once
// Every place of a run and how the places are grouped. The places stand in
// walk order and are never moved once read; a group is a run of place
// numbers in `members`, its lead first, and the groups follow each other in
// `members` in list order, each ending where `groupEnds` says.

#include "parallel/uninitialized_vector.h"
#include "records/place_list.h"

#include <cstdint>
#include <span>
#include <vector>

// Place numbers are 32 bits to keep the groups small; four billion places
// would not fit in memory anyway.
using PlaceNumber = std::uint32_t;

// A look at groups held elsewhere: all of a PlaceGroups, or the groups of
// GrowingGroups finished so far.
struct GroupsView {
    const PlaceList &places;
    std::span<const PlaceNumber> members;
    std::span<const PlaceNumber> groupEnds;

    std::size_t groupCount() const { return groupEnds.size(); }
    std::span<const PlaceNumber> group(std::size_t index) const;
    const StoredPlace &lead(std::size_t index) const { return places[group(index).front()]; }
};

// The vectors' resize() and constructor from a count leave the new items
// uninitialised (uninitialized_vector.h), so that the melding writes them on
// all threads: whoever grows them writes every item added.
struct PlaceGroups {
    PlaceList places;
    UninitializedVector<PlaceNumber> members;
    UninitializedVector<PlaceNumber> groupEnds;

    std::size_t groupCount() const { return groupEnds.size(); }
    std::span<const PlaceNumber> group(std::size_t index) const;
    std::span<PlaceNumber> group(std::size_t index);
    const StoredPlace &lead(std::size_t index) const { return places[group(index).front()]; }
    GroupsView view() const { return {places, members, groupEnds}; }
};

// Every place a group of its own, in the order given; the groups made on
// `threads` threads.
PlaceGroups singlePlaceGroups(PlaceList places, unsigned threads = 1);
