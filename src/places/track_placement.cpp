/*
 * Gives pictures without a position one from the tracks, by turning the camera clock's reading
 * into UTC and looking that moment up. placeOnTracks counts which pictures carry a zone, lets
 * folderZone settle one for the rest, then moves the pictures it can place to the end of
 * `pictures` and lists the others with a reason. The geotagged pictures must be in `pictures`
 * beforehand, as folderZone draws the zone from them.
 */
#include "places/track_placement.h"

#include "places/implied_zone.h"

#include <optional>

namespace {

QString picturesCounted(std::int64_t count)
{
    return QString::number(count) + QLatin1String(count == 1 ? " picture" : " pictures");
}

// The zone of the folder's pictures that carry none of their own, and how
// the summary names it; no zone means this machine's.
struct FolderZone {
    std::optional<int> seconds;
    QString note;
};

FolderZone folderZone(const TrackPositions &tracks, const ClockSettings &clock,
                      const std::vector<FolderPicture> &geotagged)
{
    // A zone typed by the user wins without a look at the pictures. Next comes the zone the
    // geotagged pictures agree on; if they disagree or none fits, the seconds stay empty and only
    // the note differs.
    if (clock.zoneSeconds)
        return {clock.zoneSeconds, zoneOffsetText(*clock.zoneSeconds) + QStringLiteral(" from --time-zone")};
    const ImpliedZone implied = zoneImpliedBy(geotagged, tracks, clock.correctionMs);
    const QString machine = QStringLiteral("this machine's, %1").arg(thisMachinesZone());
    switch (implied.verdict) {
    case ImpliedZone::Verdict::Agreed:
        return {implied.zoneSeconds, QStringLiteral("%1 as its %2 with a position imply")
                                         .arg(zoneOffsetText(implied.zoneSeconds), picturesCounted(implied.pictures))};
    case ImpliedZone::Verdict::Disagreed:
        return {std::nullopt, machine + QStringLiteral(" (its %1 with a position disagree)")
                                            .arg(picturesCounted(implied.pictures))};
    case ImpliedZone::Verdict::NoneFit:
        break;
    }
    return {std::nullopt, machine};
}

std::optional<TrackMiss> missOf(TrackFix::Outcome outcome)
{
    // An empty result means that the picture is placed. InGap leaves the switch, so it shares the
    // final return.
    switch (outcome) {
    case TrackFix::Outcome::OnTrack:
        return std::nullopt;
    case TrackFix::Outcome::BeforeTracks:
        return TrackMiss::BeforeTracks;
    case TrackFix::Outcome::AfterTracks:
        return TrackMiss::AfterTracks;
    case TrackFix::Outcome::InGap:
        break;
    }
    return TrackMiss::InGap;
}

}

QString trackMissText(TrackMiss miss)
{
    switch (miss) {
    case TrackMiss::NoTime:
        return QStringLiteral("no time taken");
    case TrackMiss::BeforeTracks:
        return QStringLiteral("taken before the tracks");
    case TrackMiss::AfterTracks:
        return QStringLiteral("taken after the tracks");
    case TrackMiss::InGap:
        return QStringLiteral("taken in a gap of the tracks");
    }
    return {};
}

TrackPlacement placeOnTracks(const TrackPositions &tracks, const ClockSettings &clock,
                             std::vector<FolderPicture> withoutPosition, std::vector<FolderPicture> &pictures)
{
    TrackPlacement placement;
    // Only pictures with a time are counted, so a folder without times leaves both counts at 0 and
    // the zone note empty.
    std::int64_t ownZones = 0;
    std::int64_t folderZones = 0;
    for (const FolderPicture &picture : withoutPosition)
        if (picture.metadata.originalClockMs)
            ++(picture.metadata.originalZoneSeconds ? ownZones : folderZones);
    // Only a folder that needs its zone looks for it.
    const FolderZone zone = folderZones > 0 ? folderZone(tracks, clock, pictures) : FolderZone{};

    // Taken before the loop adds to `pictures`, so the growth in size is the number placed.
    const std::size_t geotagged = pictures.size();
    for (FolderPicture &picture : withoutPosition) {
        PictureMetadata &metadata = picture.metadata;
        if (!metadata.originalClockMs) {
            placement.misses.emplace_back(picture.fileName, TrackMiss::NoTime);
            continue;
        }
        // The correction applies to the clock itself, so pictures with a zone of their own get it
        // too.
        const std::int64_t clockMs = *metadata.originalClockMs + clock.correctionMs;
        // The picture's own zone goes before the folder's, even before --time-zone.
        const std::optional<int> zoneSeconds = metadata.originalZoneSeconds ? metadata.originalZoneSeconds
                                                                            : zone.seconds;
        // A reading of 12:00 at +02:00 looks up 10:00 UTC. Without a zone the machine's offset is
        // found anew for the picture's own day, so summer and winter pictures may differ by an
        // hour.
        const TrackFix fix = tracks.at(zoneSeconds ? utcInZone(clockMs, *zoneSeconds) : utcOnThisMachine(clockMs));
        if (const std::optional<TrackMiss> miss = missOf(fix.outcome)) {
            placement.misses.emplace_back(picture.fileName, *miss);
            continue;
        }
        metadata.latitude = fix.latitude;
        metadata.longitude = fix.longitude;
        // The picture has a position now, so the reason for skipping it no longer holds.
        metadata.skip = PictureSkip::None;
        pictures.push_back(std::move(picture));
    }
    placement.placed = std::int64_t(pictures.size() - geotagged);

    // With 5 pictures in the folder's zone and 2 in their own, the note reads "+02:00 from
    // --time-zone; 2 pictures by their own".
    if (folderZones == 0 && ownZones > 0)
        placement.zoneNote = QStringLiteral("each picture's own");
    else if (folderZones > 0)
        placement.zoneNote = ownZones == 0 ? zone.note
                                           : zone.note + QStringLiteral("; %1 by their own")
                                                             .arg(picturesCounted(ownZones));
    return placement;
}
