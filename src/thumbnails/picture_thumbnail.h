#pragma once
// One picture's thumbnail, or the reason it has none. The picture is
// opened only when it is a regular file (a symbolic link is followed), so
// that a FIFO or a device under a picture's name never blocks or is read; a
// raw camera file gives the preview it carries; a picture of more pixels
// than `largestPicture` is refused from its header alone, before any of it
// is decoded. No input makes it crash, hang or give a thumbnail of a
// picture that did not decode whole.

#include "thumbnails/pixel_budget.h"

#include <QByteArray>
#include <QString>

#include <cstdint>

// Why a picture has no thumbnail; the summary counts each reason.
enum class ThumbnailSkip {
    None,        // a thumbnail was made
    NotAFile,    // a folder, a FIFO, a device or a socket
    NotReadable, // missing, or it did not open
    Empty,       // no bytes at all
    NotAPicture, // no format we show reads it
    TooLarge,    // more pixels than a thumbnail is made from
    Damaged,     // truncated or damaged image data
    NoPreview,   // a raw file that carries no preview we read
};
constexpr int thumbnailSkipCount = static_cast<int>(ThumbnailSkip::NoPreview) + 1;

struct ThumbnailRecipe {
    int longestSide = 240;
    // 1,000 megapixels: larger than any camera's or phone's picture and
    // most stitched panoramas, far smaller than what a forged header claims.
    std::int64_t largestPicture = 1'000'000'000;
};

struct PictureThumbnail {
    ThumbnailSkip skip = ThumbnailSkip::NotReadable;
    QByteArray jpeg;
    int width = 0;
    int height = 0;
};

// `path` as the file system spells it (QFile::encodeName).
PictureThumbnail makePictureThumbnail(const QByteArray &path, const ThumbnailRecipe &recipe, PixelBudget &budget);

// A few words for the skip message and the summary, e.g. "not a picture".
QString thumbnailSkipText(ThumbnailSkip skip);
