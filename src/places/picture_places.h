#pragma once
// The places that a folder's geotagged pictures give, as location file
// lines. By default one place a cluster: the pictures in order of the time
// taken (undated ones last, ties by name) meld as geofold melds places, and
// each cluster is placed, dated and pictured by its first picture, titled
// with that picture's title or else the folder's name. With each picture
// its own place, a place is titled with its picture's title or else its
// file name. A cluster with a picture that a line names already gives no
// place: the line stands for it, so a second import adds nothing. Nor does
// a cluster with a picture closer than the distance to a place that a line
// holds, named picture or not: the popup would list that place twice.

#include "grouping/proximity_index.h"
#include "pictures/picture_metadata.h"

#include <QDate>
#include <QSet>
#include <QString>

#include <cstdint>
#include <vector>

struct FolderPicture {
    QString fileName;
    PictureMetadata metadata; // with a position
};

struct PlaceLine {
    QString title;
    QDate date; // null when the picture has no date
    double latitude = 0;
    double longitude = 0;
    QString picture;
};

enum class PlaceGrouping { Clusters, EachPicture };

// What the lines of a folder's location files hold already.
struct HeldPlaces {
    QSet<QString> pictures;            // named in a fourth field
    std::vector<PlacePoint> positions; // of the lines whose coordinates are numbers on the globe, 0,0 aside
};

struct FolderPlaces {
    std::vector<PlaceLine> places;   // in order of their dates
    std::int64_t picturesListed = 0; // in clusters that lines stand for already
    std::int64_t picturesNearHeld = 0; // in clusters near a place that a line holds
};

// With each picture its own place no distance melds anything, so only
// named pictures are listed.
FolderPlaces placesOfPictures(std::vector<FolderPicture> pictures, const HeldPlaces &held, const QString &folderName,
                              PlaceGrouping grouping, double meldDistanceKm);

// "title;yyyy-MM-dd;latitude,longitude;picture", coordinates with six
// decimals (about 10 cm); the title with every ";" and line break made a
// space, so that the line reads back as written. No line feed.
QString placeLineText(const PlaceLine &place);

// Why a picture whose name is not writable is skipped, for the summary.
QString unwritableNameText();

// Whether a picture's name reads back unchanged from a line's fourth field
// in the locale's encoding: no ";", line break or zero, no blank at either
// end, every character encodable.
bool isWritablePictureName(const QString &name);
