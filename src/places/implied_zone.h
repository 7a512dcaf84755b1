#pragma once
// The time zone that a folder's geotagged pictures imply for its pictures
// without a position: each whole quarter hour from -12:00 to +14:00 is
// tried, and a zone fits a picture when the track, at the picture's time
// in that zone, passes within a quarter of a kilometre of the picture's own
// position. The pictures agree when some zones fit them all; of those, the
// one closest to them, summed over the pictures, is taken. A picture that
// no zone fits (taken off the tracks) says nothing.

#include "places/picture_places.h"
#include "places/track_positions.h"

#include <cstdint>
#include <vector>

struct ImpliedZone {
    enum class Verdict { NoneFit, Agreed, Disagreed };
    Verdict verdict = Verdict::NoneFit;
    int zoneSeconds = 0;      // when agreed
    std::int64_t pictures = 0; // the pictures that some zone fits
};

// `geotagged` are pictures with their own position; those with a clock
// reading take part, corrected by `correctionMs`.
ImpliedZone zoneImpliedBy(const std::vector<FolderPicture> &geotagged, const TrackPositions &tracks,
                          std::int64_t correctionMs);
