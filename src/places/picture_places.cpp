#include "places/picture_places.h"

#include "grouping/distance.h"
#include "grouping/meld.h"
#include "text/local_encoding.h"

#include <algorithm>
#include <span>

namespace {

bool takenEarlier(const FolderPicture &left, const FolderPicture &right)
{
    const QDateTime &a = left.metadata.taken;
    const QDateTime &b = right.metadata.taken;
    if (a.isValid() != b.isValid())
        return a.isValid();
    if (a.isValid() && a != b)
        return a < b;
    return left.fileName < right.fileName;
}

bool isLineBreak(QChar character)
{
    switch (character.unicode()) {
    case u'\n':
    case u'\r':
    case u'\v':
    case u'\f':
    case u'\0': // the reader ends a line's text there
    case 0x85:
    case 0x2028:
    case 0x2029:
        return true;
    default:
        return false;
    }
}

QString writableTitle(QString title)
{
    for (QChar &character : title)
        if (character == QLatin1Char(';') || isLineBreak(character))
            character = QLatin1Char(' ');
    return title;
}

PlaceLine placeOf(const FolderPicture &picture, const QString &title)
{
    const PictureMetadata &metadata = picture.metadata;
    return {title, metadata.taken.isValid() ? metadata.taken.date() : QDate(), metadata.latitude, metadata.longitude,
            picture.fileName};
}

// Closer than the distance, measured from the held place as geofold
// measures from a lead.
bool isNearAny(const FolderPicture &picture, const std::vector<PlacePoint> &held, double distance)
{
    return std::any_of(held.begin(), held.end(), [&](const PlacePoint &place) {
        return distanceKm(place.latitude, place.longitude, picture.metadata.latitude, picture.metadata.longitude)
               < distance;
    });
}

}

FolderPlaces placesOfPictures(std::vector<FolderPicture> pictures, const HeldPlaces &held, const QString &folderName,
                              PlaceGrouping grouping, double meldDistanceKm)
{
    const double distance = grouping == PlaceGrouping::EachPicture ? 0.0 : meldDistanceKm;
    std::sort(pictures.begin(), pictures.end(), takenEarlier);
    std::vector<PlacePoint> points;
    points.reserve(pictures.size());
    for (const FolderPicture &picture : pictures)
        points.push_back({picture.metadata.latitude, picture.metadata.longitude});
    // Each picture a cluster of its own when no distance melds anything.
    const MeldedPoints clusters = meldPoints(points, distance);

    FolderPlaces result;
    std::uint32_t start = 0;
    for (const std::uint32_t end : clusters.groupEnds) {
        const auto members = std::span(clusters.members).subspan(start, end - start);
        start = end;
        const bool listed = std::any_of(members.begin(), members.end(), [&](std::uint32_t member) {
            return held.pictures.contains(pictures[member].fileName);
        });
        if (listed) {
            result.picturesListed += std::int64_t(members.size());
            continue;
        }
        const bool nearHeld = std::any_of(members.begin(), members.end(), [&](std::uint32_t member) {
            return isNearAny(pictures[member], held.positions, distance);
        });
        if (nearHeld) {
            result.picturesNearHeld += std::int64_t(members.size());
            continue;
        }
        // A cluster's lead is its earliest picture: the order is by date.
        const FolderPicture &first = pictures[members.front()];
        const QString &fallback = grouping == PlaceGrouping::EachPicture ? first.fileName : folderName;
        result.places.push_back(placeOf(first, first.metadata.title.isEmpty() ? fallback : first.metadata.title));
    }
    return result;
}

QString placeLineText(const PlaceLine &place)
{
    return writableTitle(place.title) + QLatin1Char(';') + place.date.toString(QStringLiteral("yyyy-MM-dd"))
           + QLatin1Char(';') + QString::number(place.latitude, 'f', 6) + QLatin1Char(',')
           + QString::number(place.longitude, 'f', 6) + QLatin1Char(';') + place.picture;
}

QString unwritableNameText()
{
    return QStringLiteral("named with \";\", a line break or a character the locale cannot write");
}

bool isWritablePictureName(const QString &name)
{
    if (name.isEmpty() || name != name.trimmed())
        return false;
    for (const QChar character : name)
        if (character == QLatin1Char(';') || isLineBreak(character))
            return false;
    // Through the encoding and back behind a character every encoding
    // holds: decoding drops a byte order mark at the start of a text, and
    // at the start of a name the mark is a character like any other.
    const QString text = QLatin1Char(';') + name;
    return fromLocalEncoding(toLocalEncoding(text)) == text;
}
