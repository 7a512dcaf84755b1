/*
 * Reads zones from text and takes the places inside them out of a list. A zone file goes line by
 * line through readPrivateZone, which checks the ranges, so the distance test can count on finite
 * numbers. withoutPrivatePlaces asks insidePrivateZone about each place and rebuilds the list
 * block by block.
 */
#include "publish/private_zones.h"

#include <QFile>

#include <cmath>

namespace {

constexpr double meanEarthRadiusKm = 6371.0088;
constexpr double radiansPerDegree = 0.017453292519943295;

// The haversine formula, in degrees and kilometres. One degree of latitude along a meridian gives
// about 111.195 km.
double greatCircleKm(double latitude1, double longitude1, double latitude2, double longitude2)
{
    const double halfNorth = std::sin((latitude2 - latitude1) * radiansPerDegree / 2);
    // The squared sine needs no special case at the 180th meridian: longitudes 179.9 and -179.9
    // differ by 359.8, and half of that, 179.9 degrees, has the same sine as 0.1.
    const double halfEast = std::sin((longitude2 - longitude1) * radiansPerDegree / 2);
    const double chord = halfNorth * halfNorth + std::cos(latitude1 * radiansPerDegree)
                                                     * std::cos(latitude2 * radiansPerDegree) * halfEast * halfEast;
    // For nearly opposite points rounding can lift the sum just above 1, where asin gives NaN.
    return 2 * meanEarthRadiusKm * std::asin(std::sqrt(std::min(1.0, chord)));
}

std::optional<double> readNumber(QStringView text)
{
    bool read = false;
    const double value = text.trimmed().toDouble(&read);
    if (!read || !std::isfinite(value))
        return std::nullopt;
    return value;
}

}

std::optional<PrivateZone> readPrivateZone(QStringView text, QString &problem)
{
    // Spaces around a part do no harm, but a decimal comma does: "52,5,13,4,2" splits into five
    // parts and is refused.
    const QList<QStringView> parts = text.split(QLatin1Char(','));
    if (parts.size() != 3) {
        problem = QStringLiteral("a zone is LAT,LON,KM, not \"%1\"").arg(text.toString());
        return std::nullopt;
    }
    const std::optional<double> latitude = readNumber(parts[0]);
    const std::optional<double> longitude = readNumber(parts[1]);
    const std::optional<double> radius = readNumber(parts[2]);
    if (!latitude || *latitude < -90 || *latitude > 90) {
        problem = QStringLiteral("the latitude \"%1\" is not a number from -90 to 90").arg(parts[0].toString());
        return std::nullopt;
    }
    if (!longitude || *longitude < -180 || *longitude > 180) {
        problem = QStringLiteral("the longitude \"%1\" is not a number from -180 to 180").arg(parts[1].toString());
        return std::nullopt;
    }
    if (!radius || *radius <= 0) {
        problem = QStringLiteral("the radius \"%1\" is not a number of kilometres above 0").arg(parts[2].toString());
        return std::nullopt;
    }
    return PrivateZone{*latitude, *longitude, *radius};
}

bool readPrivateZoneFile(const QString &path, QList<PrivateZone> &zones, QString &problem)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        problem = QStringLiteral("cannot read the zone file %1: %2").arg(path, file.errorString());
        return false;
    }
    const QString text = QString::fromUtf8(file.readAll());
    // readAll returns what it got before an error, so without this check a file read halfway would
    // pass with its later zones missing.
    if (file.error() != QFileDevice::NoError) {
        problem = QStringLiteral("cannot read the zone file %1: %2").arg(path, file.errorString());
        return false;
    }
    int lineNumber = 0;
    // Skipped lines are counted too, so the number in a message matches an editor's. Trimming also
    // takes off the carriage return of Windows line ends.
    for (const QStringView line : QStringView(text).split(QLatin1Char('\n'))) {
        ++lineNumber;
        const QStringView content = line.trimmed();
        if (content.isEmpty() || content.startsWith(QLatin1Char('#')))
            continue;
        QString reason;
        const std::optional<PrivateZone> zone = readPrivateZone(content, reason);
        if (!zone) {
            problem = QStringLiteral("%1:%2: %3").arg(path).arg(lineNumber).arg(reason);
            return false;
        }
        // Zones are added to those already in the list, and the ones before a bad line stay there
        // when false is returned.
        zones.append(*zone);
    }
    return true;
}

bool insidePrivateZone(const QList<PrivateZone> &zones, double latitude, double longitude)
{
    // A place exactly on the edge counts as inside. The first zone that holds it ends the search,
    // so overlapping zones do not count it twice.
    for (const PrivateZone &zone : zones)
        if (greatCircleKm(zone.latitude, zone.longitude, latitude, longitude) <= zone.radiusKm)
            return true;
    return false;
}

PlaceList withoutPrivatePlaces(PlaceList places, const QList<PrivateZone> &zones, std::size_t &leftOut)
{
    leftOut = 0;
    if (zones.isEmpty())
        return places;
    const auto isPrivate = [&](const StoredPlace &place) {
        return insidePrivateZone(zones, place.latitudeValue(), place.longitudeValue());
    };
    PlaceList kept;
    for (std::size_t number = 0; number < places.blockCount(); ++number) {
        const PlaceList::Block &block = places.block(number);
        // Counting comes first because a block can be kept whole just when none of its places is
        // inside. A block of five with two inside adds 2 to leftOut and has its other three
        // appended one by one.
        std::size_t inside = 0;
        for (const StoredPlace &place : block)
            inside += isPrivate(place) ? 1 : 0;
        leftOut += inside;
        if (inside == 0) {
            PlaceList::Block whole = block;
            kept.appendBlock(std::move(whole));
            continue;
        }
        for (const StoredPlace &place : block)
            if (!isPrivate(place))
                kept.push_back(place.record());
    }
    return kept;
}
