/*
 * Reads the track files in the background and joins them into one set of positions, or gives the
 * first error. The constructor starts readTracks at once on its own thread with copies of the
 * arguments; ready() asks without waiting, and tracks() waits and keeps the result. The future is
 * the only link between the two threads.
 */
#include "places/track_files.h"

#include "parallel/ordered_work.h"
#include "places/counted.h"
#include "places/gpx_track.h"
#include "places/shown_text.h"

#include <algorithm>
#include <chrono>

namespace {

ReadTracks readTracks(const QStringList &paths, std::int64_t longestGapMs, unsigned threads)
{
    ReadTracks result;
    std::vector<GpxTrack> tracks;
    // 8 threads over 3 files give 2 to each file, over 20 files 1. The inner max keeps an empty
    // list from dividing by zero.
    const std::size_t files = std::size_t(paths.size());
    // A few large files each on several threads, many small ones each on one.
    const unsigned eachFile = std::max(1u, unsigned(threads / std::max<std::size_t>(files, 1)));
    doInOrder<GpxTrack>(
        files, std::min<unsigned>(threads, unsigned(files)), files,
        [&](std::size_t file) { return readGpxTrack(paths[qsizetype(file)], eachFile); },
        [&](std::size_t file, GpxTrack &&track) {
            const QString &path = paths[qsizetype(file)];
            if (!track.error.isEmpty()) {
                result.error = QStringLiteral("cannot read track '%1': %2").arg(shownText(path), track.error);
                return false;
            }
            // The counts are taken before the track is moved away below.
            result.files.push_back({path, std::int64_t(track.points.size()), std::int64_t(track.segmentEnds.size()),
                                    track.withoutTime, track.offTheGlobe});
            tracks.push_back(std::move(track));
            return true;
        });
    // After an error the summaries of files read before it go too, so a result never holds half
    // the tracks.
    if (result.error.isEmpty())
        result.positions = TrackPositions(std::move(tracks), longestGapMs);
    else
        result.files.clear();
    return result;
}

}

TracksBeingRead::TracksBeingRead(const QStringList &paths, std::int64_t longestGapMs, unsigned threads)
    : reading(std::async(std::launch::async, readTracks, paths, longestGapMs, threads))
{
}

bool TracksBeingRead::ready() const
{
    // The kept result is tested first: get() leaves the future without a state, and wait_for()
    // must not be called on it then.
    return read || reading.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
}

const ReadTracks &TracksBeingRead::tracks()
{
    // get() works only once, so later calls return the kept result. The reference lasts as long as
    // this object.
    if (!read)
        read = reading.get();
    return *read;
}

QString trackFileLine(const TrackFileSummary &file)
{
    QString line = QStringLiteral("track %1: %2 in %3")
                       .arg(shownText(file.path), counted(file.points, "point", "points"),
                            counted(file.segments, "segment", "segments"));
    QStringList skipped;
    if (file.withoutTime > 0)
        skipped.append(QStringLiteral("%1 without a readable time").arg(file.withoutTime));
    if (file.offTheGlobe > 0)
        skipped.append(QStringLiteral("%1 off the globe or without coordinates").arg(file.offTheGlobe));
    if (!skipped.isEmpty())
        line += QStringLiteral("; %1 skipped (%2)")
                    .arg(counted(file.withoutTime + file.offTheGlobe, "point", "points"),
                         skipped.join(QStringLiteral(", ")));
    return line;
}
