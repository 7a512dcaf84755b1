#include "places/picture_places.h"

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

}

FolderPlaces placesOfPictures(std::vector<FolderPicture> pictures, const QSet<QString> &named,
                              const QString &folderName, PlaceGrouping grouping, double meldDistanceKm)
{
    std::sort(pictures.begin(), pictures.end(), takenEarlier);
    std::vector<PlacePoint> points;
    points.reserve(pictures.size());
    for (const FolderPicture &picture : pictures)
        points.push_back({picture.metadata.latitude, picture.metadata.longitude});
    // Each picture a cluster of its own when no distance melds anything.
    const MeldedPoints clusters = meldPoints(points, grouping == PlaceGrouping::EachPicture ? 0.0 : meldDistanceKm);

    FolderPlaces result;
    std::uint32_t start = 0;
    for (const std::uint32_t end : clusters.groupEnds) {
        const auto members = std::span(clusters.members).subspan(start, end - start);
        start = end;
        const bool listed = std::any_of(members.begin(), members.end(), [&](std::uint32_t member) {
            return named.contains(pictures[member].fileName);
        });
        if (listed) {
            result.picturesListed += std::int64_t(members.size());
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

bool isWritablePictureName(const QString &name)
{
    if (name.isEmpty() || name != name.trimmed())
        return false;
    for (const QChar character : name)
        if (character == QLatin1Char(';') || isLineBreak(character))
            return false;
    return fromLocalEncoding(toLocalEncoding(name)) == name;
}
