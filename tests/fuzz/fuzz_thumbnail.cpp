// Any bytes as a picture, and as a raw file, through the thumbnail of one
// picture: it must neither crash nor hang, and a thumbnail it gives must
// be a JPEG that libvips reads back at the size it was said to have,
// within the longest side. The seeds are the pictures of
// make_picture_seeds.sh, in each format we show.

#include "picture_scratch.h"
#include "thumbnails/picture_thumbnail.h"
#include "thumbnails/vips_thumbnail.h"

#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

void require(bool condition)
{
    if (!condition)
        std::abort();
}

void check(const PictureThumbnail &thumbnail, const ThumbnailRecipe &recipe)
{
    if (thumbnail.skip != ThumbnailSkip::None) {
        require(thumbnail.jpeg.isEmpty());
        return;
    }
    require(thumbnail.width > 0 && thumbnail.width <= recipe.longestSide);
    require(thumbnail.height > 0 && thumbnail.height <= recipe.longestSide);
    PictureInput written;
    written.bytes = thumbnail.jpeg;
    const PictureHeader header = readPictureHeader(written);
    require(header.readable && header.shrinksOnLoad);
    require(header.width == thumbnail.width && header.height == thumbnail.height);
}

}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // One file under a picture's name and a raw file's.
    static const PictureScratch scratch("picture.jpg", {"picture.nef"});
    static const QByteArray picture = QByteArray::fromStdString(scratch.path("picture.jpg"));
    static const QByteArray raw = QByteArray::fromStdString(scratch.path("picture.nef"));
    // Small pictures only, so that a forged size costs no seconds of decoding.
    static const ThumbnailRecipe recipe{240, 4'000'000};
    static PixelBudget budget(recipe.largestPicture);
    scratch.write(data, size);
    check(makePictureThumbnail(picture, recipe, budget), recipe);
    check(makePictureThumbnail(raw, recipe, budget), recipe);
    return 0;
}
