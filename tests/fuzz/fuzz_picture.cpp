// Any bytes as a picture: the metadata reader must neither crash nor hang,
// and a position it gives must lie on the globe. The seeds are pictures
// that make_picture_seeds.sh tags, in each format the reader knows. The
// picture is read as import reads it, by name in its open folder.

#include "picture_scratch.h"
#include "pictures/picture_metadata.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>

namespace {

void require(bool condition)
{
    if (!condition)
        std::abort();
}

}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const PictureScratch scratch("picture.jpg");
    scratch.write(data, size);
    const PictureMetadata picture = readPictureMetadataAt(scratch.folderFd, "picture.jpg");
    if (picture.hasPosition()) {
        require(std::isfinite(picture.latitude) && std::fabs(picture.latitude) <= 90);
        require(std::isfinite(picture.longitude) && std::fabs(picture.longitude) <= 180);
        require(picture.latitude != 0 || picture.longitude != 0);
    }
    require(picture.taken.isNull() || picture.taken.isValid());
    return 0;
}
