// Any bytes as a GPX track: the reader must neither crash nor hang, every
// point it gives lies on the globe, each segment holds points, and read in
// parts of 64 bytes on four threads it gives exactly what it gives read
// whole, since a part that is not what the whole file says must make it
// read the file whole.

#include "places/gpx_track.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>

namespace {

void require(bool condition)
{
    if (!condition)
        std::abort();
}

bool samePoints(const GpxTrack &a, const GpxTrack &b)
{
    if (a.points.size() != b.points.size())
        return false;
    for (std::size_t at = 0; at < a.points.size(); ++at) {
        const TrackPoint &p = a.points[at];
        const TrackPoint &q = b.points[at];
        if (p.timeMs != q.timeMs || p.latitude != q.latitude || p.longitude != q.longitude)
            return false;
    }
    return true;
}

}

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    keepPartThreads(4);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArrayView bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const GpxTrack whole = readGpxBytes(bytes, 1);
    const GpxTrack parts = readGpxBytes(bytes, 4, 64);
    require(whole.error == parts.error);
    require(samePoints(whole, parts));
    require(whole.segmentEnds == parts.segmentEnds);
    require(whole.withoutTime == parts.withoutTime && whole.offTheGlobe == parts.offTheGlobe);
    if (!whole.error.isEmpty())
        require(whole.points.empty() && whole.segmentEnds.empty());
    std::size_t previousEnd = 0;
    for (const std::size_t end : whole.segmentEnds) {
        require(end > previousEnd);
        previousEnd = end;
    }
    require(previousEnd == whole.points.size());
    for (const TrackPoint &point : whole.points)
        require(std::fabs(point.latitude) <= 90 && std::fabs(point.longitude) <= 180);
    return 0;
}
