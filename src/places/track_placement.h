#pragma once
// Places a folder's pictures that have no position of their own on the
// tracks, at the moment each was taken (see picture_time.h): those the
// tracks place join the folder's geotagged pictures, the others are
// counted by why not. Says which zone the folder's times were read in.

#include "places/picture_places.h"
#include "places/picture_time.h"
#include "places/track_positions.h"

#include <QString>

#include <cstdint>
#include <utility>
#include <vector>

// Why the tracks give a picture no place; the import summary counts each.
enum class TrackMiss { NoTime, BeforeTracks, AfterTracks, InGap };
constexpr int trackMissCount = static_cast<int>(TrackMiss::InGap) + 1;

// A few words for the summary, e.g. "taken in a gap of the tracks".
QString trackMissText(TrackMiss miss);

struct TrackPlacement {
    std::int64_t placed = 0;
    std::vector<std::pair<QString, TrackMiss>> misses; // the pictures' names
    // "+02:00 from --time-zone"; empty when no picture had a time.
    QString zoneNote;
};

// `pictures` are the folder's geotagged ones; the placed ones are added.
TrackPlacement placeOnTracks(const TrackPositions &tracks, const ClockSettings &clock,
                             std::vector<FolderPicture> withoutPosition, std::vector<FolderPicture> &pictures);
