#pragma once
// The track points of a GPX file, 1.0 or 1.1: every trkpt of every trkseg
// of every trk, with its time; routes, waypoints, elevations and extensions
// are passed over. A point without a readable time, or whose coordinates
// are no numbers on the globe, is skipped and counted. A file that does not
// read as GPX (another XML document, a truncated one, no XML at all) gives
// the reason and no points. The one file that reads GPX through
// QXmlStreamReader.

#include "parallel/uninitialized_vector.h"

#include <QByteArrayView>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <vector>

struct TrackPoint {
    std::int64_t timeMs; // UTC, milliseconds since 1970
    double latitude;
    double longitude;
};

struct GpxTrack {
    // In the order of the file; a large file's parts are joined into it on all threads.
    UninitializedVector<TrackPoint> points;
    std::vector<std::size_t> segmentEnds; // where each segment's points end; no segment is empty
    std::int64_t withoutTime = 0;
    std::int64_t offTheGlobe = 0;
    QString error; // empty when the file read as GPX
};

// A large file is read as several documents at once, each a run of its
// track points between the file's own head and closing tags. Below this
// size a part is not worth handing to a thread: 1 MiB reads in about 20 ms.
inline constexpr qint64 smallestGpxPartBytes = qint64(1) << 20;

// Reads a large file in parts on up to `threads` threads.
GpxTrack readGpxTrack(const QString &path, unsigned threads);
// The same from bytes, in parts of `partBytes` at least.
GpxTrack readGpxBytes(QByteArrayView bytes, unsigned threads, qint64 partBytes = smallestGpxPartBytes);
