#pragma once
// Where, when and under which title a picture was taken, read from its own
// metadata (EXIF, XMP; for HEIC/HEIF the EXIF block found by libheif).
// Takes a picture file, by path or by an open folder and a name; gives its
// GPS position (south and west negative), the date taken, the camera's clock
// then with its zone, and a title, or the reason the picture has no usable
// position. Only the metadata blocks are
// read, never the image data; no input makes it throw or crash. Pictures
// may be read on several threads at once.

#include <QByteArray>
#include <QByteArrayView>
#include <QDateTime>
#include <QString>
#include <QStringView>

#include <cstdint>
#include <optional>
#include <vector>

// Why a picture gives no place; the import summary counts each reason.
enum class PictureSkip {
    None,            // a usable position
    NotReadable,     // the file did not open or is no regular file
    NotAPicture,     // no image format that the readers know
    Damaged,         // a metadata block is truncated or malformed
    NoGps,           // no GPS latitude and longitude
    ZeroDenominator, // a GPS coordinate divides by zero
    BadGps,          // GPS tags of the wrong kind, without a hemisphere, or out of range
    NullPosition,    // exactly 0,0: what receivers write when they had no fix
};
constexpr int pictureSkipCount = static_cast<int>(PictureSkip::NullPosition) + 1;

struct PictureMetadata {
    PictureSkip skip = PictureSkip::NotReadable;
    bool hasPosition() const { return skip == PictureSkip::None; }
    double latitude = 0;  // degrees, south negative
    double longitude = 0; // degrees, west negative
    // The wall-clock time taken as the camera wrote it, held as UTC so that
    // no local clock change makes it invalid; null when the picture has none.
    QDateTime taken;
    QString title; // empty when the picture has none
    // The camera's clock when the picture was taken, to the millisecond:
    // Exif.Photo.DateTimeOriginal with Exif.Photo.SubSecTimeOriginal, in
    // milliseconds since 1970 as if that clock read UTC; absent unless the
    // tag holds a whole date and time.
    std::optional<std::int64_t> originalClockMs;
    // The zone of that clock from Exif.Photo.OffsetTimeOriginal, in seconds
    // east of UTC; absent unless the tag reads "+HH:MM" or "-HH:MM".
    std::optional<int> originalZoneSeconds;
};

PictureMetadata readPictureMetadata(const QString &path);
// The same for `fileName` in the open folder `folderFd`, at any depth.
// `listedSidecars`, when given, are the names in that folder that
// isSidecarName takes, in byte order, from a listing of it: then only
// those are opened as the picture's sidecar, instead of trying every name
// that it may have (four failed opens for each picture without GPS).
PictureMetadata readPictureMetadataAt(int folderFd, const QByteArray &fileName,
                                      const std::vector<QByteArray> *listedSidecars = nullptr);

// Whether a file name may be an XMP sidecar's: it ends in ".xmp" or ".XMP".
bool isSidecarName(QByteArrayView fileName);

// Whether a file name has the extension of a picture format we read.
bool isMetadataPictureName(QStringView fileName);

// A few words for the summary, e.g. "no GPS position".
QString pictureSkipText(PictureSkip skip);
