/*
 * Answers where the tracks were at a moment, interpolating between the two points around it. The
 * constructor joins the files' points into one array, sorts inside the segments and orders the
 * segments by their beginning. at() then picks, among the segments covering the moment, the one
 * whose points lie closest in time around it: bracketWidth measures a segment, positionIn computes
 * the place. Nothing changes after construction.
 */
#include "places/track_positions.h"

#include <algorithm>

TrackPositions::TrackPositions(std::vector<GpxTrack> &&tracks, std::int64_t longestGapMs)
    : longestGapMs(longestGapMs)
{
    // The points of one file are used where they lie, those of several
    // joined; a million took longer to copy than to look up.
    for (GpxTrack &track : tracks) {
        // Segment ends count from their own file's first point. After a file of 100 points, ends
        // of 40 and 60 become the ranges 100 to 140 and 140 to 160, the end excluded.
        const std::size_t offset = points.size();
        if (offset == 0) {
            points = std::move(track.points);
        } else {
            points.insert(points.end(), track.points.begin(), track.points.end());
            track.points = {};
        }
        std::size_t begin = offset;
        for (const std::size_t trackEnd : track.segmentEnds) {
            const std::size_t end = offset + trackEnd;
            const auto first = points.begin() + std::ptrdiff_t(begin);
            const auto last = points.begin() + std::ptrdiff_t(end);
            const auto earlier = [](const TrackPoint &a, const TrackPoint &b) { return a.timeMs < b.timeMs; };
            // Sorting stays inside the segment, so its bounds remain right. Points of one time
            // keep the file's order.
            if (!std::is_sorted(first, last, earlier))
                std::stable_sort(first, last, earlier);
            // Reading the first and last time needs a segment with at least one point.
            segments.push_back({begin, end, first->timeMs, (last - 1)->timeMs});
            begin = end;
        }
    }
    // Stable: segments that begin at one time stay in the files' order.
    std::stable_sort(segments.begin(), segments.end(),
                     [](const Segment &a, const Segment &b) { return a.firstMs < b.firstMs; });
    // The latest end among the segments up to each index: ends of 50, 20 and 70 give 50, 50 and
    // 70. As it never falls, at() can stop early.
    latestEnds.reserve(segments.size());
    for (const Segment &segment : segments)
        latestEnds.push_back(latestEnds.empty() ? segment.lastMs : std::max(latestEnds.back(), segment.lastMs));
}

std::int64_t TrackPositions::bracketWidth(const Segment &segment, std::int64_t timeMs, std::size_t &before) const
{
    // The result is -1 when the segment gives no position, 0 on a point's exact time, else the
    // milliseconds between the surrounding points. `before` is set only when it is not -1.
    if (timeMs < segment.firstMs || timeMs > segment.lastMs)
        return -1;
    const auto from = points.begin() + std::ptrdiff_t(segment.begin);
    const auto earlier = [](const TrackPoint &point, std::int64_t time) { return point.timeMs < time; };
    const std::size_t at =
        std::size_t(std::lower_bound(from, points.begin() + std::ptrdiff_t(segment.end), timeMs, earlier)
                    - points.begin());
    // An exact hit counts however long the gaps beside it are.
    if (timeAt(at) == timeMs) {
        before = at;
        return 0;
    }
    // The point before exists: at the segment's first point the time would have been equal.
    const std::int64_t width = timeAt(at) - timeAt(at - 1);
    if (width > longestGapMs)
        return -1;
    before = at - 1;
    return width;
}

TrackFix TrackPositions::positionIn(std::size_t before, std::int64_t timeMs) const
{
    const TrackPoint &from = points[before];
    if (from.timeMs == timeMs)
        return {TrackFix::Outcome::OnTrack, from.latitude, from.longitude};
    const TrackPoint &to = points[before + 1];
    // The two times differ, since `from` is earlier than the moment and `to` later, so this never
    // divides by zero.
    const double share = double(timeMs - from.timeMs) / double(to.timeMs - from.timeMs);
    double longitudeStep = to.longitude - from.longitude;
    // Goes the short way across the 180th meridian: from 179 to -179 the step of -358 becomes 2,
    // and three quarters of the way 180.5 becomes -179.5.
    if (longitudeStep > 180)
        longitudeStep -= 360;
    else if (longitudeStep < -180)
        longitudeStep += 360;
    double longitude = from.longitude + share * longitudeStep;
    if (longitude > 180)
        longitude -= 360;
    else if (longitude < -180)
        longitude += 360;
    return {TrackFix::Outcome::OnTrack, from.latitude + share * (to.latitude - from.latitude), longitude};
}

TrackFix TrackPositions::at(std::int64_t timeMs) const
{
    // Handled first, because front() and back() below need a segment.
    if (segments.empty())
        return {TrackFix::Outcome::InGap};
    // The segments that begin by then, latest first, as long as any of the
    // remaining ones may still last until then.
    const auto beganBy = [](std::int64_t time, const Segment &segment) { return time < segment.firstMs; };
    const auto beginning = std::upper_bound(segments.begin(), segments.end(), timeMs, beganBy);
    std::int64_t narrowest = -1;
    std::size_t chosenBefore = 0;
    // Once the latest end up to this index is before the moment, no earlier segment can cover it.
    for (std::size_t index = std::size_t(beginning - segments.begin()); index-- > 0 && latestEnds[index] >= timeMs;) {
        std::size_t before = 0;
        const std::int64_t width = bracketWidth(segments[index], timeMs, before);
        // On a tie the one that began first, met later here.
        if (width >= 0 && (narrowest < 0 || width <= narrowest)) {
            narrowest = width;
            chosenBefore = before;
        }
    }
    if (narrowest >= 0)
        return positionIn(chosenBefore, timeMs);
    // Without a bracket, the moment is before the first beginning, after the latest end, or else
    // between segments or in a gap longer than longestGapMs.
    if (timeMs < segments.front().firstMs)
        return {TrackFix::Outcome::BeforeTracks};
    if (timeMs > latestEnds.back())
        return {TrackFix::Outcome::AfterTracks};
    return {TrackFix::Outcome::InGap};
}
