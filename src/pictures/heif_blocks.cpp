// Every libheif call of the program, written against libheif 1.15 (Debian
// 12). We rely on: heif_check_filetype; heif_context_read_from_reader with a
// version 1 heif_reader, which parses the boxes and leaves the coded image
// data unread; heif_context_get_primary_image_handle; and the metadata block
// calls of heif_image_handle (_get_number_of_metadata_blocks,
// _get_list_of_metadata_block_IDs, _get_metadata_type,
// _get_metadata_content_type, _get_metadata_size, _get_metadata). exiv2 0.27
// does not find a HEIF file's EXIF, so libheif hands over the blocks and
// exiv2 decodes them.

#include "pictures/stored_metadata.h"

#include <libheif/heif.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <vector>

namespace {

struct FileReader {
    int fd = -1;
    int64_t size = 0;
    int64_t position = 0;
};

int64_t readerPosition(void *userdata)
{
    return static_cast<FileReader *>(userdata)->position;
}

int readerRead(void *data, size_t size, void *userdata)
{
    auto *file = static_cast<FileReader *>(userdata);
    auto *out = static_cast<char *>(data);
    while (size > 0) {
        const ssize_t got = ::pread(file->fd, out, size, file->position);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return 1;
        out += got;
        size -= static_cast<size_t>(got);
        file->position += got;
    }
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

HeifBlocks readHeifBlocks(int fd)
{
    HeifBlocks blocks;
    struct stat status;
    if (::fstat(fd, &status) != 0)
        return blocks;
    FileReader file{fd, status.st_size, 0};

    const std::unique_ptr<heif_context, ContextDeleter> context(heif_context_alloc());
    if (!context || heif_context_read_from_reader(context.get(), &fileReader, &file, nullptr).code != heif_error_Ok)
        return blocks;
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
