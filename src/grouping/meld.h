#pragma once
// Melding: each group in list order leads and takes in every later group
// left whose lead lies closer than the threshold to its own lead, measured
// from its own lead (so not symmetric). A threshold of 0 or less, or NaN,
// melds nothing.

#include "grouping/proximity_index.h"
#include "records/growing_groups.h"
#include "records/place_groups.h"

#include <cstdint>
#include <vector>

// Groups of point numbers: each a run in `members`, lead first, the melded
// points after it in their own order, ending where `groupEnds` says.
struct MeldedPoints {
    std::vector<std::uint32_t> members;
    std::vector<std::uint32_t> groupEnds;
};

// Melds points given in degrees, each a group of its own to begin with, on
// the threads the process may use, or on `threads`; the groups are the same
// for any number of them.
MeldedPoints meldPoints(const std::vector<PlacePoint> &points, double thresholdKm);
MeldedPoints meldPoints(const std::vector<PlacePoint> &points, double thresholdKm, unsigned threads);

// Melds the groups by their leads' coordinates (as coordinateValue reads
// them); a melded group's members follow the taker's, in their order. On
// the threads the process may use, or on `threads`.
void meldGroups(PlaceGroups &groups, double thresholdKm);
void meldGroups(PlaceGroups &groups, double thresholdKm, unsigned threads);

// Melds the groups as meldGroups does and orders each melded group by date
// as sortMembersByDate does, adding each to `into` as soon as it is whole,
// in their order, and finishing `into` at the end. On `threads` threads.
void meldAndOrderInto(const PlaceGroups &groups, double thresholdKm, unsigned threads, GrowingGroups &into);
