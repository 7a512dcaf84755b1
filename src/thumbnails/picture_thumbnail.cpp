#include "thumbnails/picture_thumbnail.h"

#include "pictures/embedded_preview.h"
#include "thumbnails/vips_thumbnail.h"

#include <QFile>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A JPEG decodes at an eighth of its size at most while it loads, and
// libvips streams it in strips, so it holds far fewer pixels than it has;
// a sixteenth is what a thumbnail of a 2,000 px JPEG, shrunk by four,
// still holds.
constexpr std::int64_t jpegPixelsHeldPart = 16;

class OpenFile {
public:
    explicit OpenFile(int fd) : fd(fd) {}
    ~OpenFile()
    {
        if (fd >= 0)
            ::close(fd);
    }
    OpenFile(const OpenFile &) = delete;
    OpenFile &operator=(const OpenFile &) = delete;
    const int fd;
};

PictureThumbnail skipped(ThumbnailSkip skip)
{
    PictureThumbnail none;
    none.skip = skip;
    return none;
}

PictureThumbnail thumbnailOf(const PictureInput &input, bool fromPreview, const ThumbnailRecipe &recipe,
                             PixelBudget &budget)
{
    const PictureHeader header = readPictureHeader(input);
    if (!header.readable || header.width <= 0 || header.height <= 0)
        return skipped(fromPreview ? ThumbnailSkip::NoPreview : ThumbnailSkip::NotAPicture);
    // Photos have at most CMYK and alpha, in samples of at most 32 bits; a
    // header that claims more makes each pixel cost many times a photo's.
    if (header.bands < 1 || header.bands > 5 || header.sampleBytes < 1 || header.sampleBytes > 4)
        return skipped(fromPreview ? ThumbnailSkip::NoPreview : ThumbnailSkip::NotAPicture);
    const std::int64_t pixels = std::int64_t(header.width) * header.height;
    if (pixels > recipe.largestPicture)
        return skipped(ThumbnailSkip::TooLarge);
    // The budget counts pixels of 8-bit RGB and alpha; deeper ones count more.
    const std::int64_t pixelCost = (header.bands * header.sampleBytes + 3) / 4;
    EncodedThumbnail encoded;
    {
        const PixelLease lease(budget, (header.shrinksOnLoad ? pixels / jpegPixelsHeldPart : pixels) * pixelCost);
        encoded = encodeThumbnail(input, recipe.longestSide);
    }
    if (!encoded.made || encoded.width <= 0 || encoded.height <= 0 || encoded.width > recipe.longestSide
        || encoded.height > recipe.longestSide)
        return skipped(ThumbnailSkip::Damaged);
    PictureThumbnail thumbnail;
    thumbnail.skip = ThumbnailSkip::None;
    thumbnail.jpeg = std::move(encoded.jpeg);
    thumbnail.width = encoded.width;
    thumbnail.height = encoded.height;
    return thumbnail;
}

}

PictureThumbnail makePictureThumbnail(const QByteArray &path, const ThumbnailRecipe &recipe, PixelBudget &budget)
{
    struct stat status;
    if (::stat(path.constData(), &status) != 0)
        return skipped(ThumbnailSkip::NotReadable);
    if (!S_ISREG(status.st_mode))
        return skipped(ThumbnailSkip::NotAFile);
    // Trees of empty stand-ins for pictures are common in tests and demos.
    if (status.st_size == 0)
        return skipped(ThumbnailSkip::Empty);
    // Non-blocking all the same: the entry may be swapped for a FIFO
    // between the look and the open.
    const OpenFile file(::open(path.constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (file.fd < 0)
        return skipped(ThumbnailSkip::NotReadable);
    if (::fstat(file.fd, &status) != 0)
        return skipped(ThumbnailSkip::NotReadable);
    if (!S_ISREG(status.st_mode))
        return skipped(ThumbnailSkip::NotAFile);
    if (status.st_size == 0)
        return skipped(ThumbnailSkip::Empty);
    if (isRawPictureFileName(QFile::decodeName(path))) {
        PictureInput preview;
        preview.bytes = readLargestPreview(file.fd, status.st_size);
        if (preview.bytes.isEmpty())
            return skipped(ThumbnailSkip::NoPreview);
        return thumbnailOf(preview, true, recipe, budget);
    }
    PictureInput input;
    input.fd = file.fd;
    return thumbnailOf(input, false, recipe, budget);
}

QString thumbnailSkipText(ThumbnailSkip skip)
{
    switch (skip) {
    case ThumbnailSkip::None:
        return QStringLiteral("thumbnail made");
    case ThumbnailSkip::NotAFile:
        return QStringLiteral("not a regular file");
    case ThumbnailSkip::NotReadable:
        return QStringLiteral("could not be read");
    case ThumbnailSkip::Empty:
        return QStringLiteral("empty file");
    case ThumbnailSkip::NotAPicture:
        return QStringLiteral("not a picture");
    case ThumbnailSkip::TooLarge:
        return QStringLiteral("too many pixels");
    case ThumbnailSkip::Damaged:
        return QStringLiteral("damaged or truncated picture");
    case ThumbnailSkip::NoPreview:
        return QStringLiteral("raw file without a preview");
    }
    return {};
}
