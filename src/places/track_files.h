#pragma once
// The tracks given to import, read on threads of their own while the walk
// goes on: every file, those that are large in parts at once, and then the
// positions they give (see track_positions.h), what each file held, or the
// first file that did not read, in the order given.

#include "places/track_positions.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <future>
#include <optional>
#include <vector>

struct TrackFileSummary {
    QString path; // as given
    std::int64_t points = 0;
    std::int64_t segments = 0;
    std::int64_t withoutTime = 0;
    std::int64_t offTheGlobe = 0;
};

struct ReadTracks {
    TrackPositions positions;
    std::vector<TrackFileSummary> files;
    QString error; // "cannot read track 'x.kml': ..."; then no positions
};

class TracksBeingRead {
public:
    TracksBeingRead(const QStringList &paths, std::int64_t longestGapMs, unsigned threads);

    bool ready() const;
    // Waits for them.
    const ReadTracks &tracks();

private:
    std::future<ReadTracks> reading;
    std::optional<ReadTracks> read;
};

// "track day1.gpx: 3600 points in 2 segments; 2 points skipped (1 without a
// readable time, 1 off the globe or without coordinates)".
QString trackFileLine(const TrackFileSummary &file);
