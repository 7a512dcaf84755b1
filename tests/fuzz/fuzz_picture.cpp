// Any bytes as a picture: the metadata reader must neither crash nor hang,
// and a position it gives must lie on the globe. The seeds are pictures
// that make_picture_seeds.sh tags, in each format the reader knows.

#include "pictures/picture_metadata.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

// One file in memory, rewritten for every input: no disk in the loop.
int scratchFile()
{
    static const int fd = ::memfd_create("fuzz-picture", MFD_CLOEXEC);
    if (fd < 0)
        std::abort();
    return fd;
}

void require(bool condition)
{
    if (!condition)
        std::abort();
}

}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const int fd = scratchFile();
    require(::ftruncate(fd, 0) == 0);
    require(size == 0 || ::pwrite(fd, data, size, 0) == ssize_t(size));
    const PictureMetadata picture =
        readPictureMetadata(QString::fromStdString("/proc/self/fd/" + std::to_string(fd)));
    if (picture.hasPosition()) {
        require(std::isfinite(picture.latitude) && std::fabs(picture.latitude) <= 90);
        require(std::isfinite(picture.longitude) && std::fabs(picture.longitude) <= 180);
        require(picture.latitude != 0 || picture.longitude != 0);
    }
    require(picture.taken.isNull() || picture.taken.isValid());
    return 0;
}
