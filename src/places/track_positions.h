#pragma once
// Where the tracks put a moment: the points of every track file, each
// segment's points in order of time, and the position at any time, found
// by linear interpolation in latitude and longitude (across the 180th
// meridian the shorter way) between the two points of one segment around
// it, when they lie at most the longest gap apart. A moment that no
// segment holds so is before the first point, after the last or in a gap.
// Where tracks overlap, the segment whose points lie closest around the
// moment gives the position; on a tie the one that began first (the earlier
// file's when both began at once).

#include "places/gpx_track.h"

#include <cstddef>
#include <cstdint>
#include <vector>

struct TrackFix {
    enum class Outcome { OnTrack, BeforeTracks, AfterTracks, InGap };
    Outcome outcome = Outcome::InGap;
    double latitude = 0;
    double longitude = 0;
};

class TrackPositions {
public:
    TrackPositions() = default;
    // The tracks in the order the command line gives them; their points
    // are taken over.
    TrackPositions(std::vector<GpxTrack> &&tracks, std::int64_t longestGapMs);

    TrackFix at(std::int64_t timeMs) const;

private:
    struct Segment {
        std::size_t begin; // into the point arrays
        std::size_t end;
        std::int64_t firstMs;
        std::int64_t lastMs;
    };

    // The bracket of `timeMs` in `segment`: the index of the point before
    // or at it and the time between that point and the next; -1 for none.
    std::int64_t bracketWidth(const Segment &segment, std::int64_t timeMs, std::size_t &before) const;
    TrackFix positionIn(std::size_t before, std::int64_t timeMs) const;

    std::int64_t timeAt(std::size_t point) const { return points[point].timeMs; }

    std::int64_t longestGapMs = 0;
    // Segment after segment, each in order of time: a file's own points,
    // those of the next file after them.
    UninitializedVector<TrackPoint> points;
    std::vector<Segment> segments;        // in order of their first times, then of the files
    std::vector<std::int64_t> latestEnds; // the latest last time of segments[0..i]
};
