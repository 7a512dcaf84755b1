// Any bytes as a picture, and as a raw file, through the thumbnail of one
// picture: it must neither crash nor hang, and a thumbnail it gives must
// be a JPEG that libvips reads back at the size it was said to have,
// within the longest side. The seeds are the pictures of
// make_picture_seeds.sh, in each format we show.

#include "picture_scratch.h"
#include "thumbnails/picture_thumbnail.h"
#include "thumbnails/vips_thumbnail.h"

#include <glib.h>
#include <sanitizer/allocator_interface.h>

#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

// GLib's slice allocator (2.74) keeps a block of 2,032 bytes a thread (an
// hour's run once reported one as leaked: a thread's block that no pointer
// led to any more) and small GObjects in slabs of its own, where
// LeakSanitizer sees no leaked object. Every slice a malloc of its own: set
// before the libraries' constructors run, as GLib's first slice reads its
// setting (the variable G_SLICE, set from here, would be lost: the C
// library takes the environment afresh after).
void everySliceMalloced()
{
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    g_slice_set_config(G_SLICE_CONFIG_ALWAYS_MALLOC, TRUE);
    G_GNUC_END_IGNORE_DEPRECATIONS
}
[[gnu::section(".preinit_array"), gnu::used]] void (*const beforeTheLibraries)() = everySliceMalloced;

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

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    // A slice of a slab lies inside a larger block; a malloc is a block
    // of AddressSanitizer's own.
    void *slice = g_slice_alloc(24);
    require(__sanitizer_get_ownership(slice) != 0 && __sanitizer_get_allocated_size(slice) == 24);
    g_slice_free1(24, slice);
    return 0;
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
