#include "places/track_positions.h"

#include <algorithm>

TrackPositions::TrackPositions(const std::vector<GpxTrack> &tracks, std::int64_t longestGapMs)
    : longestGapMs(longestGapMs)
{
    std::size_t pointCount = 0;
    for (const GpxTrack &track : tracks)
        pointCount += track.points.size();
    times.reserve(pointCount);
    latitudes.reserve(pointCount);
    longitudes.reserve(pointCount);
    std::vector<TrackPoint> ordered;
    for (const GpxTrack &track : tracks) {
        std::size_t begin = 0;
        for (const std::size_t end : track.segmentEnds) {
            ordered.assign(track.points.begin() + std::ptrdiff_t(begin), track.points.begin() + std::ptrdiff_t(end));
            begin = end;
            const auto earlier = [](const TrackPoint &a, const TrackPoint &b) { return a.timeMs < b.timeMs; };
            if (!std::is_sorted(ordered.begin(), ordered.end(), earlier))
                std::stable_sort(ordered.begin(), ordered.end(), earlier);
            segments.push_back({times.size(), times.size() + ordered.size(), ordered.front().timeMs,
                                ordered.back().timeMs});
            for (const TrackPoint &point : ordered) {
                times.push_back(point.timeMs);
                latitudes.push_back(point.latitude);
                longitudes.push_back(point.longitude);
            }
        }
    }
    // Stable: segments that begin at one time stay in the files' order.
    std::stable_sort(segments.begin(), segments.end(),
                     [](const Segment &a, const Segment &b) { return a.firstMs < b.firstMs; });
    latestEnds.reserve(segments.size());
    for (const Segment &segment : segments)
        latestEnds.push_back(latestEnds.empty() ? segment.lastMs : std::max(latestEnds.back(), segment.lastMs));
}

std::int64_t TrackPositions::bracketWidth(const Segment &segment, std::int64_t timeMs, std::size_t &before) const
{
    if (timeMs < segment.firstMs || timeMs > segment.lastMs)
        return -1;
    const auto from = times.begin() + std::ptrdiff_t(segment.begin);
    const std::size_t at = std::size_t(std::lower_bound(from, times.begin() + std::ptrdiff_t(segment.end), timeMs)
                                       - times.begin());
    if (times[at] == timeMs) {
        before = at;
        return 0;
    }
    const std::int64_t width = times[at] - times[at - 1];
    if (width > longestGapMs)
        return -1;
    before = at - 1;
    return width;
}

TrackFix TrackPositions::positionIn(std::size_t before, std::int64_t timeMs) const
{
    if (times[before] == timeMs)
        return {TrackFix::Outcome::OnTrack, latitudes[before], longitudes[before]};
    const std::size_t after = before + 1;
    const double share = double(timeMs - times[before]) / double(times[after] - times[before]);
    double longitudeStep = longitudes[after] - longitudes[before];
    if (longitudeStep > 180)
        longitudeStep -= 360;
    else if (longitudeStep < -180)
        longitudeStep += 360;
    double longitude = longitudes[before] + share * longitudeStep;
    if (longitude > 180)
        longitude -= 360;
    else if (longitude < -180)
        longitude += 360;
    return {TrackFix::Outcome::OnTrack, latitudes[before] + share * (latitudes[after] - latitudes[before]), longitude};
}

TrackFix TrackPositions::at(std::int64_t timeMs) const
{
    if (segments.empty())
        return {TrackFix::Outcome::InGap};
    // The segments that begin by then, latest first, as long as any of the
    // remaining ones may still last until then.
    const auto beganBy = [](std::int64_t time, const Segment &segment) { return time < segment.firstMs; };
    const auto beginning = std::upper_bound(segments.begin(), segments.end(), timeMs, beganBy);
    std::int64_t narrowest = -1;
    std::size_t chosenBefore = 0;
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
    if (timeMs < segments.front().firstMs)
        return {TrackFix::Outcome::BeforeTracks};
    if (timeMs > latestEnds.back())
        return {TrackFix::Outcome::AfterTracks};
    return {TrackFix::Outcome::InGap};
}
