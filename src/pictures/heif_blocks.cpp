// Every libheif call of the program, written against libheif 1.15 (Debian
// 12). We rely on: heif_init; heif_check_filetype;
// heif_context_read_from_reader with a version 1 heif_reader, which parses
// the boxes (FileReader keeps it from the coded image data);
// heif_context_get_primary_image_handle; and the metadata block calls of
// heif_image_handle (_get_number_of_metadata_blocks,
// _get_list_of_metadata_block_IDs, _get_metadata_type,
// _get_metadata_content_type, _get_metadata_size, _get_metadata). exiv2 0.27
// reads no HEIF file unless its experimental BMFF reader is built in and
// switched on, so libheif hands over the blocks and exiv2 decodes them.

#include "pictures/stored_metadata.h"

#include <libheif/heif.h>

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <vector>

namespace {

// The part of the file that holds the coded image data: the payload of the
// first top-level "mdat" box.
struct ImageData {
    int64_t start = 0;
    int64_t length = 0;
};

// Reads the file for libheif through a window, as its box parser asks for
// a few bytes at a time. While it parses, libheif 1.15 also reads the
// primary image's coded data whole, only to look for colour information we
// never use: a read that large inside the image data is answered with
// zeros during the parse, so the picture itself is not read from disk. The
// metadata blocks are small and read for real.
constexpr int64_t imageReadAtLeast = 64 * 1024;

struct FileReader {
    int fd = -1;
    int64_t size = 0;
    int64_t position = 0;
    ImageData imageData;
    bool parsing = false;
    char window[4096];
    int64_t windowStart = 0;
    int64_t windowLength = 0;
};

bool preadAll(int fd, char *out, size_t size, int64_t at)
{
    while (size > 0) {
        const ssize_t got = ::pread(fd, out, size, at);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return false;
        out += got;
        size -= static_cast<size_t>(got);
        at += got;
    }
    return true;
}

int64_t readerPosition(void *userdata)
{
    return static_cast<FileReader *>(userdata)->position;
}

int readerRead(void *data, size_t size, void *userdata)
{
    auto *file = static_cast<FileReader *>(userdata);
    auto *out = static_cast<char *>(data);
    if (int64_t(size) > file->size - file->position)
        return 1;
    if (size == 0) // libheif asks for nothing, with no buffer, on some boxes
        return 0;
    if (file->parsing && int64_t(size) > imageReadAtLeast && file->position >= file->imageData.start
        && file->position + int64_t(size) <= file->imageData.start + file->imageData.length) {
        std::memset(out, 0, size);
        file->position += int64_t(size);
        return 0;
    }
    const bool inWindow = file->position >= file->windowStart
                       && file->position + int64_t(size) <= file->windowStart + file->windowLength;
    if (!inWindow && size < sizeof file->window) {
        file->windowStart = file->position;
        file->windowLength = std::min<int64_t>(sizeof file->window, file->size - file->position);
        if (!preadAll(file->fd, file->window, size_t(file->windowLength), file->windowStart)) {
            file->windowLength = 0;
            return 1;
        }
    } else if (!inWindow) {
        if (!preadAll(file->fd, out, size, file->position))
            return 1;
        file->position += int64_t(size);
        return 0;
    }
    std::memcpy(out, file->window + (file->position - file->windowStart), size);
    file->position += int64_t(size);
    return 0;
}

int readerSeek(int64_t position, void *userdata)
{
    auto *file = static_cast<FileReader *>(userdata);
    if (position < 0 || position > file->size)
        return 1;
    file->position = position;
    return 0;
}

heif_reader_grow_status readerWaitForSize(int64_t targetSize, void *userdata)
{
    return targetSize <= static_cast<FileReader *>(userdata)->size ? heif_reader_grow_status_size_reached
                                                                   : heif_reader_grow_status_size_beyond_eof;
}

// The payload of the first top-level "mdat" box when the "meta" box comes
// before it; else nothing, and libheif reads the file as it does.
ImageData findImageData(int fd, int64_t size)
{
    int64_t at = 0;
    bool metaSeen = false;
    while (at + 8 <= size) {
        unsigned char header[16];
        if (!preadAll(fd, reinterpret_cast<char *>(header), at + 16 <= size ? 16 : 8, at))
            return {};
        uint64_t boxSize = (uint64_t(header[0]) << 24) | (uint64_t(header[1]) << 16) | (uint64_t(header[2]) << 8) | header[3];
        int64_t headerSize = 8;
        if (boxSize == 1 && at + 16 <= size) {
            boxSize = 0;
            for (int i = 8; i < 16; ++i)
                boxSize = (boxSize << 8) | header[i];
            headerSize = 16;
        }
        if (boxSize < uint64_t(headerSize) || boxSize > uint64_t(size - at))
            return {};
        if (std::memcmp(header + 4, "mdat", 4) == 0)
            return metaSeen ? ImageData{at + headerSize, int64_t(boxSize) - headerSize} : ImageData{};
        metaSeen = metaSeen || std::memcmp(header + 4, "meta", 4) == 0;
        at += int64_t(boxSize);
    }
    return {};
}

const heif_reader fileReader = {1, readerPosition, readerRead, readerSeek, readerWaitForSize};

struct ContextDeleter {
    void operator()(heif_context *context) const { heif_context_free(context); }
};
struct HandleDeleter {
    void operator()(heif_image_handle *handle) const { heif_image_handle_release(handle); }
};

// A block no larger than the file, whatever its box claims.
QByteArray block(const heif_image_handle *handle, heif_item_id id, int64_t fileSize)
{
    const size_t size = heif_image_handle_get_metadata_size(handle, id);
    if (size > static_cast<uint64_t>(fileSize))
        return {};
    QByteArray bytes(static_cast<qsizetype>(size), Qt::Uninitialized);
    if (heif_image_handle_get_metadata(handle, id, bytes.data()).code != heif_error_Ok)
        return {};
    return bytes;
}

// A HEIF EXIF block begins with the big-endian offset of the TIFF header
// from the end of those four bytes; writers differ in whether "Exif\0\0"
// stands before it, so that is skipped too.
QByteArray tiffPart(const QByteArray &exifBlock)
{
    if (exifBlock.size() < 4)
        return {};
    const auto *bytes = reinterpret_cast<const unsigned char *>(exifBlock.constData());
    const uint32_t offset = (uint32_t(bytes[0]) << 24) | (uint32_t(bytes[1]) << 16) | (uint32_t(bytes[2]) << 8) | bytes[3];
    if (offset > uint32_t(exifBlock.size() - 4))
        return {};
    QByteArray tiff = exifBlock.mid(4 + offset);
    if (tiff.startsWith(QByteArrayLiteral("Exif\0\0")))
        tiff.remove(0, 6);
    return tiff;
}

}

bool looksLikeHeif(const QByteArray &head)
{
    return head.size() >= 12
        && heif_check_filetype(reinterpret_cast<const uint8_t *>(head.constData()), int(head.size())) != heif_filetype_no;
}

HeifBlocks readHeifBlocks(int fd, int64_t size)
{
    // Once, before any context, whichever thread comes first: libheif
    // registers its plugins there.
    static const bool initialised = heif_init(nullptr).code == heif_error_Ok;
    HeifBlocks blocks;
    if (!initialised)
        return blocks;
    FileReader file;
    file.fd = fd;
    file.size = size;
    file.imageData = findImageData(fd, size);
    file.parsing = true;

    const std::unique_ptr<heif_context, ContextDeleter> context(heif_context_alloc());
    if (!context || heif_context_read_from_reader(context.get(), &fileReader, &file, nullptr).code != heif_error_Ok)
        return blocks;
    file.parsing = false;
    heif_image_handle *primary = nullptr;
    if (heif_context_get_primary_image_handle(context.get(), &primary).code != heif_error_Ok)
        return blocks;
    const std::unique_ptr<heif_image_handle, HandleDeleter> handle(primary);

    const int count = heif_image_handle_get_number_of_metadata_blocks(handle.get(), nullptr);
    std::vector<heif_item_id> ids(static_cast<size_t>(count > 0 ? count : 0));
    const int listed = heif_image_handle_get_list_of_metadata_block_IDs(handle.get(), nullptr, ids.data(), count);
    for (int i = 0; i < listed; ++i) {
        const char *type = heif_image_handle_get_metadata_type(handle.get(), ids[i]);
        const char *contentType = heif_image_handle_get_metadata_content_type(handle.get(), ids[i]);
        if (type != nullptr && std::strcmp(type, "Exif") == 0 && blocks.exifTiff.isEmpty())
            blocks.exifTiff = tiffPart(block(handle.get(), ids[i], file.size));
        else if (contentType != nullptr && std::strcmp(contentType, "application/rdf+xml") == 0 && blocks.xmpPacket.isEmpty())
            blocks.xmpPacket = block(handle.get(), ids[i], file.size);
    }
    blocks.readable = true;
    return blocks;
}
