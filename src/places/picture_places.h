#pragma once
// The places that a folder's geotagged pictures give, as location file
// lines. By default one place a cluster: the pictures in order of the time
// taken (undated ones last, ties by name) meld as geofold melds places, and
// each cluster is placed, dated and pictured by its first picture, titled
// with that picture's title or else the folder's name. With each picture
// its own place, a place is titled with its picture's title or else its
// file name. A cluster with a picture that a line names already gives no
// place: the line stands for it, so a second import adds nothing.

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

struct FolderPlaces {
    std::vector<PlaceLine> places;   // in order of their dates
    std::int64_t picturesListed = 0; // in clusters that lines stand for already
};

FolderPlaces placesOfPictures(std::vector<FolderPicture> pictures, const QSet<QString> &named,
                              const QString &folderName, PlaceGrouping grouping, double meldDistanceKm);

// "title;yyyy-MM-dd;latitude,longitude;picture", coordinates with six
// decimals (about 10 cm); the title with every ";" and line break made a
// space, so that the line reads back as written. No line feed.
QString placeLineText(const PlaceLine &place);

// Whether a picture's name reads back unchanged from a line's fourth field
// in the locale's encoding: no ";", line break or zero, no blank at either
// end, every character encodable.
bool isWritablePictureName(const QString &name);
