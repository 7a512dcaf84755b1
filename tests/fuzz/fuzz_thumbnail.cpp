// Any bytes as a picture, and as a raw file, through the thumbnail of one
// picture: it must neither crash nor hang, and a thumbnail it gives must
// be a JPEG that libvips reads back at the size it was said to have,
// within the longest side. The seeds are the pictures of
// make_picture_seeds.sh, in each format we show.

#include "thumbnails/picture_thumbnail.h"
#include "thumbnails/vips_thumbnail.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

void require(bool condition)
{
    if (!condition)
        std::abort();
}

// One file in memory, rewritten for every input, reached by its own name
// and by a raw file's name.
struct Scratch {
    int fd = ::memfd_create("fuzz-thumbnail", MFD_CLOEXEC);
    std::string path = "/proc/self/fd/" + std::to_string(fd);
    std::string rawPath;
    Scratch()
    {
        require(fd >= 0);
        char folder[] = "/tmp/fuzz-thumbnail.XXXXXX";
        require(::mkdtemp(folder) != nullptr);
        rawPath = std::string(folder) + "/picture.nef";
        require(::symlink(path.c_str(), rawPath.c_str()) == 0);
    }
};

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
    static const Scratch scratch;
    // Small pictures only, so that a forged size costs no seconds of decoding.
    static const ThumbnailRecipe recipe{240, 4'000'000};
    static PixelBudget budget(recipe.largestPicture);
    require(::ftruncate(scratch.fd, 0) == 0);
    require(size == 0 || ::pwrite(scratch.fd, data, size, 0) == ssize_t(size));
    check(makePictureThumbnail(QByteArray::fromStdString(scratch.path), recipe, budget), recipe);
    check(makePictureThumbnail(QByteArray::fromStdString(scratch.rawPath), recipe, budget), recipe);
    return 0;
}
