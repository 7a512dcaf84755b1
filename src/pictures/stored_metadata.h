#pragma once
// The tags a picture's metadata holds, as stored, before they are judged:
// filled by the exiv2 file, judged by picture_metadata.cpp. Also the two
// readers of the foreign libraries, each in a file of its own.

#include <QByteArray>

#include <cstdint>
#include <optional>
#include <vector>

struct StoredRational {
    int64_t numerator = 0;
    int64_t denominator = 0;
};

struct StoredMetadata {
    enum class Outcome { Read, NotAPicture, Damaged, NotReadable };
    Outcome outcome = Outcome::Read;
    // Degrees, minutes, seconds as stored; absent when the tag is, empty
    // when the tag holds something other than rationals.
    std::optional<std::vector<StoredRational>> latitude;
    std::optional<std::vector<StoredRational>> longitude;
    QByteArray latitudeRef;
    QByteArray longitudeRef;
    QByteArray dateTimeOriginal; // Exif.Photo.DateTimeOriginal
    QByteArray subSecTimeOriginal; // Exif.Photo.SubSecTimeOriginal
    QByteArray offsetTimeOriginal; // Exif.Photo.OffsetTimeOriginal
    QByteArray dateTime;         // Exif.Image.DateTime
    std::vector<QByteArray> xmpDates; // in the order they are to be tried
    QByteArray xmpTitle;         // UTF-8
    // Xmp.exif.GPSLatitude and GPSLongitude as written ("47,30.0N",
    // "47.5"); empty when absent.
    QByteArray xmpLatitude;
    QByteArray xmpLongitude;
    QByteArray imageDescription; // bytes as stored, of no declared encoding
};

// exiv2_tags.cpp: the picture open as `fd`, a regular file of `size`
// bytes, in any format exiv2 reads.
StoredMetadata readStoredMetadata(int fd, int64_t size);
// exiv2_tags.cpp: an EXIF block (beginning with its TIFF header) and an XMP
// packet, either empty, as a HEIF file holds them.
StoredMetadata decodeStoredMetadata(const QByteArray &exifTiff, const QByteArray &xmpPacket);

// exiv2_tags.cpp: an XMP sidecar ("IMG_1.xmp" beside "IMG_1.CR2"), open as
// `fd`, of `size` bytes; only its XMP fields are filled.
StoredMetadata readSidecarMetadata(int fd, int64_t size);

// heif_blocks.cpp: whether the file's first bytes are those of a HEIF file.
bool looksLikeHeif(const QByteArray &head);
struct HeifBlocks {
    bool readable = false;
    QByteArray exifTiff;  // from its TIFF header on
    QByteArray xmpPacket;
};
// heif_blocks.cpp: the metadata blocks of the primary image of the HEIF
// file open as `fd`, of `size` bytes.
HeifBlocks readHeifBlocks(int fd, int64_t size);
