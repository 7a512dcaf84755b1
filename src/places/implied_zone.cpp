/*
 * Works on arrays with one slot for each candidate zone. A picture with a clock reading marks the
 * slots where the track passes near enough and adds its distance there; a slot survives only while
 * each picture that fits somewhere fits it too. The smallest sum among the survivors gives the
 * zone.
 */
#include "places/implied_zone.h"

#include "grouping/distance.h"
#include "places/picture_time.h"

#include <array>
#include <limits>

namespace {

// A phone's fix lies within some tens of metres of the truth; a quarter of
// an hour off puts even a walker a kilometre away.
constexpr double fittingDistanceKm = 0.25;

constexpr int quarterHour = 15 * 60;
constexpr int westmostZone = -12 * 3600;
constexpr int eastmostZone = 14 * 3600;
// Both ends count: (50400 + 43200) / 900 + 1 = 105 slots, from slot 0 for -12:00 to slot 104 for
// +14:00.
constexpr std::size_t zoneCount = (eastmostZone - westmostZone) / quarterHour + 1;

}

ImpliedZone zoneImpliedBy(const std::vector<FolderPicture> &geotagged, const TrackPositions &tracks,
                          std::int64_t correctionMs)
{
    std::array<bool, zoneCount> fitsAll;
    fitsAll.fill(true);
    std::array<double, zoneCount> summedKm{};
    ImpliedZone implied;
    for (const FolderPicture &picture : geotagged) {
        const PictureMetadata &metadata = picture.metadata;
        if (!metadata.originalClockMs)
            continue;
        std::array<bool, zoneCount> fits{};
        bool anyFits = false;
        for (std::size_t zone = 0; zone < zoneCount; ++zone) {
            const int zoneSeconds = westmostZone + int(zone) * quarterHour;
            const TrackFix fix = tracks.at(utcInZone(*metadata.originalClockMs + correctionMs, zoneSeconds));
            if (fix.outcome != TrackFix::Outcome::OnTrack)
                continue;
            const double km = distanceKm(metadata.latitude, metadata.longitude, fix.latitude, fix.longitude);
            if (km <= fittingDistanceKm) {
                fits[zone] = anyFits = true;
                summedKm[zone] += km;
            }
        }
        // A picture with no fitting slot must leave before the narrowing below, where its row of
        // false would clear fitsAll and turn the verdict to Disagreed.
        if (!anyFits)
            continue;
        ++implied.pictures;
        for (std::size_t zone = 0; zone < zoneCount; ++zone)
            fitsAll[zone] = fitsAll[zone] && fits[zone];
    }
    if (implied.pictures == 0)
        return implied;
    double closest = std::numeric_limits<double>::infinity();
    for (std::size_t zone = 0; zone < zoneCount; ++zone) {
        // A surviving slot holds a distance from each counted picture, so the sums can be
        // compared. On equal sums the more westerly zone stays; infinity is left when no slot
        // survived.
        if (fitsAll[zone] && summedKm[zone] < closest) {
            closest = summedKm[zone];
            implied.zoneSeconds = westmostZone + int(zone) * quarterHour;
        }
    }
    implied.verdict = closest < std::numeric_limits<double>::infinity() ? ImpliedZone::Verdict::Agreed
                                                                        : ImpliedZone::Verdict::Disagreed;
    return implied;
}
