// Every exiv2 call of the program, written against exiv2 0.27 (Debian 12).
// We rely on: BasicIo (our FolderFileIo reads an open descriptor);
// ImageFactory::open(BasicIo::AutoPtr), Image::imageType() and the
// ImageType numbers, Image::readMetadata(), which reads the metadata blocks
// only; ExifKey, Exifdatum::ifdId() and tag(), and Xmpdatum::key() to pick
// the tags; the Value classes URationalValue,
// RationalValue (their value_ vectors) and LangAltValue (its value_ map);
// ExifParser::decode and XmpParser::decode for blocks taken from HEIF files
// and for sidecar files;
// PreviewManager (getPreviewProperties, sorted smallest first, and
// getPreviewImage) for the preview pictures of raw files, and which blocks
// its loaders open as pictures (below); Rw2Parser::decode and
// ImageFactory::getType on bytes in memory to look at those blocks first;
// XmpParser::initialize with a lock, so that pictures may be read on several
// threads at once; LogMsg::setLevel; Error::code(). In 0.28 AutoPtr became
// UniquePtr, Error codes an enum class and long sizes size_t: this is the
// one file to change then. exiv2 reports failures by throwing; nothing
// thrown leaves this file.

#include "pictures/embedded_preview.h"
#include "pictures/stored_metadata.h"

#include <exiv2/exiv2.hpp>
#include <exiv2/preview.hpp>
#include <exiv2/rw2image.hpp>
#include <exiv2/webpimage.hpp>

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

namespace {

// exiv2 0.27 opens files by path only, and opens each one three times; this
// reads the descriptor the walk opened instead, at any depth, through a
// window so that exiv2's reads of a byte or two cost no system call each.
// Read-only: every write fails.
class FolderFileIo final : public Exiv2::BasicIo {
public:
    FolderFileIo(int fd, long size) : fd(fd), fileSize(size) {}
    ~FolderFileIo() override { munmap(); }

    int open() override
    {
        position = 0;
        atEnd = failed = false;
        return 0;
    }
    int close() override { return munmap(); }
    long write(const Exiv2::byte *, long) override { return 0; }
    long write(Exiv2::BasicIo &) override { return 0; }
    int putb(Exiv2::byte) override { return EOF; }
    void transfer(Exiv2::BasicIo &) override { throw Exiv2::Error(Exiv2::kerFunctionNotSupported, "transfer"); }

    Exiv2::DataBuf read(long count) override
    {
        if (count < 0)
            throw Exiv2::Error(Exiv2::kerInvalidMalloc);
        // A damaged length must not allocate gigabytes: no more than the
        // file still holds, a short read as at its end.
        Exiv2::DataBuf buffer(std::min(count, std::max(fileSize - position, 0L)));
        buffer.size_ = read(buffer.pData_, buffer.size_);
        atEnd = atEnd || buffer.size_ < count;
        return buffer;
    }

    long read(Exiv2::byte *out, long count) override
    {
        long done = 0;
        while (done < count && position < fileSize) {
            if (position < windowStart || position >= windowStart + windowLength) {
                if (count - done >= long(sizeof window)) {
                    const long got = readAt(out + done, count - done, position);
                    if (got <= 0)
                        break;
                    done += got;
                    position += got;
                    continue;
                }
                windowStart = position;
                windowLength = std::max(readAt(window, sizeof window, position), 0L);
                if (windowLength == 0)
                    break;
            }
            const long part = std::min(count - done, windowStart + windowLength - position);
            std::copy_n(window + (position - windowStart), part, out + done);
            done += part;
            position += part;
        }
        atEnd = done < count;
        return done;
    }

    int getb() override
    {
        Exiv2::byte byte;
        return read(&byte, 1) == 1 ? byte : EOF;
    }

    int seek(long offset, Position from) override
    {
        const long base = from == beg ? 0 : from == cur ? position : fileSize;
        if (base + offset < 0)
            return 1;
        position = base + offset;
        atEnd = false;
        return 0;
    }

    // TIFF-based formats (TIFF and most raw formats) parse a mapping of the
    // whole file; only the pages they touch are read.
    Exiv2::byte *mmap(bool writeable) override
    {
        if (writeable)
            throw Exiv2::Error(Exiv2::kerFunctionNotSupported, "writable mapping");
        if (mapped == nullptr && fileSize > 0) {
            void *pages = ::mmap(nullptr, size_t(fileSize), PROT_READ, MAP_SHARED, fd, 0);
            if (pages == MAP_FAILED)
                throw Exiv2::Error(Exiv2::kerCallFailed, path(), std::strerror(errno), "mmap");
            mapped = static_cast<Exiv2::byte *>(pages);
        }
        return mapped;
    }

    int munmap() override
    {
        if (mapped != nullptr)
            ::munmap(mapped, size_t(fileSize));
        mapped = nullptr;
        return 0;
    }

    long tell() const override { return position; }
    size_t size() const override { return size_t(fileSize); }
    bool isopen() const override { return true; }
    int error() const override { return failed ? 1 : 0; }
    bool eof() const override { return atEnd; }
    std::string path() const override { return "picture"; }
#ifdef EXV_UNICODE_PATH
    std::wstring wpath() const override { return L"picture"; }
#endif

private:
    long readAt(Exiv2::byte *out, long count, long at)
    {
        for (;;) {
            const ssize_t got = ::pread(fd, out, size_t(count), at);
            if (got >= 0)
                return long(got);
            if (errno != EINTR) {
                failed = true;
                return -1;
            }
        }
    }

    int fd;
    long fileSize;
    long position = 0;
    bool atEnd = false;
    bool failed = false;
    Exiv2::byte *mapped = nullptr;
    Exiv2::byte window[4096];
    long windowStart = 0;
    long windowLength = 0;
};

// XMP Toolkit calls must not overlap: exiv2 takes this lock around them.
void lockXmpToolkit(void *data, bool lock)
{
    auto *mutex = static_cast<std::mutex *>(data);
    if (lock)
        mutex->lock();
    else
        mutex->unlock();
}

// Once, before any picture, from whichever thread comes first.
void prepareLibrary()
{
    static std::mutex xmpToolkit;
    static const bool prepared = [] {
        // Damaged pictures are counted in the summary, not narrated on stderr.
        Exiv2::LogMsg::setLevel(Exiv2::LogMsg::mute);
        return Exiv2::XmpParser::initialize(lockXmpToolkit, &xmpToolkit);
    }();
    (void)prepared;
}

QByteArray bytesOf(const std::string &text)
{
    return QByteArray(text.data(), static_cast<qsizetype>(text.size()));
}

template <typename RationalValue>
bool appendRationals(const Exiv2::Value &value, std::vector<StoredRational> &out)
{
    const auto *rationals = dynamic_cast<const RationalValue *>(&value);
    if (rationals == nullptr)
        return false;
    for (const auto &[numerator, denominator] : rationals->value_)
        out.push_back({static_cast<int64_t>(numerator), static_cast<int64_t>(denominator)});
    return true;
}

std::vector<StoredRational> rationalsOf(const Exiv2::Value &value)
{
    std::vector<StoredRational> parts;
    // Some writers store signed rationals where unsigned ones belong.
    if (!appendRationals<Exiv2::URationalValue>(value, parts))
        appendRationals<Exiv2::RationalValue>(value, parts);
    return parts;
}

// The default language's text of a language alternative, else the first.
QByteArray languageText(const Exiv2::Xmpdatum &datum)
{
    const auto *alternatives = dynamic_cast<const Exiv2::LangAltValue *>(&datum.value());
    if (alternatives == nullptr)
        return bytesOf(datum.toString());
    if (alternatives->value_.empty())
        return {};
    const auto preferred = alternatives->value_.find("x-default");
    return bytesOf(preferred != alternatives->value_.end() ? preferred->second
                                                           : alternatives->value_.begin()->second);
}

enum class Field {
    Latitude,
    Longitude,
    LatitudeRef,
    LongitudeRef,
    DateTimeOriginal,
    SubSecTimeOriginal,
    OffsetTimeOriginal,
    DateTime,
    Description
};

struct WantedTag {
    int ifd;
    uint16_t tag;
    Field field;
};

// The tags we read, by IFD and tag number: a picture's tags are then
// matched in one pass, where findKey would build every key's name for
// every lookup.
const std::vector<WantedTag> &wantedTags()
{
    static const std::vector<WantedTag> tags = [] {
        const std::pair<const char *, Field> names[] = {
            {"Exif.GPSInfo.GPSLatitude", Field::Latitude},
            {"Exif.GPSInfo.GPSLongitude", Field::Longitude},
            {"Exif.GPSInfo.GPSLatitudeRef", Field::LatitudeRef},
            {"Exif.GPSInfo.GPSLongitudeRef", Field::LongitudeRef},
            {"Exif.Photo.DateTimeOriginal", Field::DateTimeOriginal},
            {"Exif.Photo.SubSecTimeOriginal", Field::SubSecTimeOriginal},
            {"Exif.Photo.OffsetTimeOriginal", Field::OffsetTimeOriginal},
            {"Exif.Image.DateTime", Field::DateTime},
            {"Exif.Image.ImageDescription", Field::Description},
        };
        std::vector<WantedTag> table;
        for (const auto &[name, field] : names) {
            const Exiv2::ExifKey key(name);
            table.push_back({key.ifdId(), key.tag(), field});
        }
        return table;
    }();
    return tags;
}

void takeExifTag(const Exiv2::Exifdatum &datum, Field field, StoredMetadata &stored)
{
    switch (field) {
    case Field::Latitude:
        stored.latitude = rationalsOf(datum.value());
        break;
    case Field::Longitude:
        stored.longitude = rationalsOf(datum.value());
        break;
    case Field::LatitudeRef:
        stored.latitudeRef = bytesOf(datum.toString());
        break;
    case Field::LongitudeRef:
        stored.longitudeRef = bytesOf(datum.toString());
        break;
    case Field::DateTimeOriginal:
        stored.dateTimeOriginal = bytesOf(datum.toString());
        break;
    case Field::SubSecTimeOriginal:
        stored.subSecTimeOriginal = bytesOf(datum.toString());
        break;
    case Field::OffsetTimeOriginal:
        stored.offsetTimeOriginal = bytesOf(datum.toString());
        break;
    case Field::DateTime:
        stored.dateTime = bytesOf(datum.toString());
        break;
    case Field::Description:
        stored.imageDescription = bytesOf(datum.toString());
        break;
    }
}

void takeTags(const Exiv2::ExifData &exif, const Exiv2::XmpData &xmp, StoredMetadata &stored)
{
    const std::vector<WantedTag> &wanted = wantedTags();
    for (const Exiv2::Exifdatum &datum : exif) {
        const int ifd = datum.ifdId();
        const uint16_t tag = datum.tag();
        for (const WantedTag &one : wanted)
            if (one.ifd == ifd && one.tag == tag)
                takeExifTag(datum, one.field, stored);
    }
    // XMP dates in the order they are tried: when taken, when created.
    static const char *const dateKeys[] = {"Xmp.exif.DateTimeOriginal", "Xmp.photoshop.DateCreated",
                                           "Xmp.xmp.CreateDate"};
    stored.xmpDates.assign(std::size(dateKeys), QByteArray());
    for (const Exiv2::Xmpdatum &datum : xmp) {
        const std::string key = datum.key();
        if (key == "Xmp.dc.title")
            stored.xmpTitle = languageText(datum);
        else if (key == "Xmp.exif.GPSLatitude")
            stored.xmpLatitude = bytesOf(datum.toString());
        else if (key == "Xmp.exif.GPSLongitude")
            stored.xmpLongitude = bytesOf(datum.toString());
        for (size_t i = 0; i < std::size(dateKeys); ++i)
            if (key == dateKeys[i])
                stored.xmpDates[i] = bytesOf(datum.toString());
    }
}

StoredMetadata::Outcome outcomeOf(const Exiv2::Error &error)
{
    switch (error.code()) {
    case Exiv2::kerDataSourceOpenFailed:
    case Exiv2::kerFileOpenFailed:
        return StoredMetadata::Outcome::NotReadable;
    case Exiv2::kerFileContainsUnknownImageType:
    case Exiv2::kerMemoryContainsUnknownImageType:
    case Exiv2::kerUnsupportedImageType:
        return StoredMetadata::Outcome::NotAPicture;
    default:
        return StoredMetadata::Outcome::Damaged;
    }
}

StoredMetadata failed(StoredMetadata::Outcome outcome)
{
    StoredMetadata stored;
    stored.outcome = outcome;
    return stored;
}

// exiv2 0.27 opens the pictures that a file holds with ImageFactory::open,
// whatever their format: its preview loaders do, to measure each preview,
// and so does the RW2 reader, for the preview that holds most of its tags.
// Bytes there that look like a video send it into its video readers, which
// loop for ever on some damaged ones (fuzzing found a cut HEIC where a JPEG
// preview belongs). So every block those loaders would open must be a JPEG
// or nothing that exiv2 knows, before they run.

// Previews held in a tag: as its data area or, if undefined, its value.
const char *const previewsInTags[] = {
    "Exif.Thumbnail.JPEGInterchangeFormat",      "Exif.NikonPreview.JPEGInterchangeFormat",
    "Exif.Pentax.PreviewOffset",                 "Exif.PentaxDng.PreviewOffset",
    "Exif.Minolta.ThumbnailOffset",              "Exif.SonyMinolta.ThumbnailOffset",
    "Exif.Olympus.ThumbnailImage",               "Exif.Olympus2.ThumbnailImage",
    "Exif.Minolta.Thumbnail",                    "Exif.PanasonicRaw.PreviewImage",
    "Exif.SamsungPreview.JPEGInterchangeFormat", "Exif.Casio2.PreviewImage"};

// Previews read from the file at an offset that a tag gives: offset,
// length and, or null, a tag whose value the offset counts from.
const char *const previewsAtOffsets[][3] = {
    {"Exif.Image.JPEGInterchangeFormat", "Exif.Image.JPEGInterchangeFormatLength", nullptr},
    {"Exif.SubImage1.JPEGInterchangeFormat", "Exif.SubImage1.JPEGInterchangeFormatLength", nullptr},
    {"Exif.SubImage2.JPEGInterchangeFormat", "Exif.SubImage2.JPEGInterchangeFormatLength", nullptr},
    {"Exif.SubImage3.JPEGInterchangeFormat", "Exif.SubImage3.JPEGInterchangeFormatLength", nullptr},
    {"Exif.SubImage4.JPEGInterchangeFormat", "Exif.SubImage4.JPEGInterchangeFormatLength", nullptr},
    {"Exif.SubThumb1.JPEGInterchangeFormat", "Exif.SubThumb1.JPEGInterchangeFormatLength", nullptr},
    {"Exif.Image2.JPEGInterchangeFormat", "Exif.Image2.JPEGInterchangeFormatLength", nullptr},
    {"Exif.Image.StripOffsets", "Exif.Image.StripByteCounts", nullptr},
    {"Exif.OlympusCs.PreviewImageStart", "Exif.OlympusCs.PreviewImageLength", "Exif.MakerNote.Offset"}};

// A tag by IFD and number, so that finding it builds no key names.
struct TagId {
    int ifd = -1;
    uint16_t tag = 0;
};

TagId tagIdOf(const char *key)
{
    if (key == nullptr)
        return {};
    const Exiv2::ExifKey exifKey(key);
    return {exifKey.ifdId(), exifKey.tag()};
}

struct PreviewTags {
    std::vector<TagId> inTags;
    std::vector<std::array<TagId, 3>> atOffsets;
};

const PreviewTags &previewTags()
{
    static const PreviewTags tags = [] {
        PreviewTags made;
        for (const char *key : previewsInTags)
            made.inTags.push_back(tagIdOf(key));
        for (const auto &keys : previewsAtOffsets)
            made.atOffsets.push_back({tagIdOf(keys[0]), tagIdOf(keys[1]), tagIdOf(keys[2])});
        return made;
    }();
    return tags;
}

// The first datum of the tag, as findKey gives it.
const Exiv2::Exifdatum *findTag(const Exiv2::ExifData &exif, TagId id)
{
    if (id.ifd < 0)
        return nullptr;
    for (const Exiv2::Exifdatum &datum : exif)
        if (datum.tag() == id.tag && datum.ifdId() == id.ifd)
            return &datum;
    return nullptr;
}

// Whether exiv2 may be left to open these bytes: a JPEG, or nothing it knows.
bool mayOpen(const Exiv2::byte *bytes, long size)
{
    try {
        const int type = Exiv2::ImageFactory::getType(bytes, size);
        return type == Exiv2::ImageType::none || type == Exiv2::ImageType::jpeg;
    } catch (...) {
        return false;
    }
}

bool mayOpenPreviewInTag(const Exiv2::Exifdatum &datum)
{
    Exiv2::DataBuf bytes = datum.dataArea();
    if (bytes.size_ == 0 && datum.typeId() == Exiv2::undefined && datum.size() > 0) {
        bytes.alloc(datum.size());
        datum.copy(bytes.pData_, Exiv2::invalidByteOrder);
    }
    if (bytes.size_ == 0)
        return true;
    // The loader makes the first byte a JPEG's before it opens them.
    bytes.pData_[0] = 0xff;
    return mayOpen(bytes.pData_, bytes.size_);
}

// The first value of a tag as the loaders read it, 0 when there is none.
uint32_t firstValue(const Exiv2::ExifData &exif, TagId id)
{
    const Exiv2::Exifdatum *found = findTag(exif, id);
    return found != nullptr && found->count() > 0 ? uint32_t(found->toLong()) : 0;
}

bool mayOpenEmbeddedPictures(const Exiv2::ExifData &exif, const Exiv2::XmpData &xmp,
                             const Exiv2::NativePreviewList &natives, const Exiv2::byte *file, uint64_t fileSize)
{
    const PreviewTags &tags = previewTags();
    for (const TagId id : tags.inTags) {
        const Exiv2::Exifdatum *found = findTag(exif, id);
        if (found != nullptr && !mayOpenPreviewInTag(*found))
            return false;
    }
    for (const auto &[offsetTag, lengthTag, baseTag] : tags.atOffsets) {
        uint32_t offset = firstValue(exif, offsetTag);
        const uint32_t length = firstValue(exif, lengthTag);
        if (offset == 0 || length == 0)
            continue;
        offset += firstValue(exif, baseTag);
        if (uint64_t(offset) + length > fileSize) {
            // A sum past 32 bits that wraps back into the file would be read.
            if (uint32_t(offset + length) <= fileSize)
                return false;
            continue;
        }
        if (file == nullptr || !mayOpen(file + offset, long(length)))
            return false;
    }
    for (const Exiv2::NativePreview &native : natives)
        if (!native.filter_.empty() || native.position_ < 0 || uint64_t(native.position_) + native.size_ > fileSize
            || file == nullptr || !mayOpen(file + native.position_, long(native.size_)))
            return false;
    for (const Exiv2::Xmpdatum &datum : xmp) {
        const std::string key = datum.key();
        if (key == "Xmp.xmp.Thumbnails[1]/xmpGImg:image" || key == "Xmp.xmp.Thumbnails[1]/xapGImg:image") {
            const QByteArray bytes = QByteArray::fromBase64(bytesOf(datum.toString()));
            if (!mayOpen(reinterpret_cast<const Exiv2::byte *>(bytes.constData()), long(bytes.size())))
                return false;
        }
    }
    return true;
}

bool mayOpenPreviewsOf(Exiv2::Image &image)
{
    return mayOpenEmbeddedPictures(image.exifData(), image.xmpData(), image.nativePreviews(), image.io().mmap(),
                                   image.io().size());
}

// The RW2 reader opens its preview while it reads the metadata, so its
// tags are decoded once beforehand to look at the previews.
bool mayOpenPreviewsOfRw2(Exiv2::Image &image)
{
    Exiv2::ExifData exif;
    Exiv2::IptcData iptc;
    Exiv2::XmpData xmp;
    const Exiv2::byte *file = image.io().mmap();
    Exiv2::Rw2Parser::decode(exif, iptc, xmp, file, uint32_t(image.io().size()));
    return mayOpenEmbeddedPictures(exif, xmp, {}, file, image.io().size());
}

}

// The formats read: pictures only. Debian's exiv2 also parses videos,
// and its QuickTime reader loops for ever on some damaged files.
bool isPictureType(int type)
{
    static const int pictures[] = {Exiv2::ImageType::jpeg, Exiv2::ImageType::png,  Exiv2::ImageType::webp,
                                   Exiv2::ImageType::tiff, Exiv2::ImageType::cr2,  Exiv2::ImageType::crw,
                                   Exiv2::ImageType::mrw,  Exiv2::ImageType::orf,  Exiv2::ImageType::raf,
                                   Exiv2::ImageType::rw2};
    return std::find(std::begin(pictures), std::end(pictures), type) != std::end(pictures);
}

// The formats that carry a raw camera picture and its previews (TIFF
// stands for DNG, NEF, ARW, PEF, SRW and the other TIFF-based ones).
bool isRawType(int type)
{
    static const int raws[] = {Exiv2::ImageType::tiff, Exiv2::ImageType::cr2, Exiv2::ImageType::crw,
                               Exiv2::ImageType::mrw,  Exiv2::ImageType::orf, Exiv2::ImageType::raf,
                               Exiv2::ImageType::rw2};
    return std::find(std::begin(raws), std::end(raws), type) != std::end(raws);
}

StoredMetadata readStoredMetadata(int fd, int64_t size)
{
    prepareLibrary();
    // exiv2 0.27 hands out std::auto_ptr, which C++17 deprecates (0.28 has
    // std::unique_ptr instead).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    Exiv2::Image::AutoPtr image;
    try {
        image = Exiv2::ImageFactory::open(Exiv2::BasicIo::AutoPtr(new FolderFileIo(fd, long(size))));
    } catch (...) {
        // Some formats' probes throw on a file shorter than what they look
        // at: no format recognised it, whatever the reason.
        return failed(StoredMetadata::Outcome::NotAPicture);
    }
#pragma GCC diagnostic pop
    if (image.get() == nullptr || !isPictureType(image->imageType()))
        return failed(StoredMetadata::Outcome::NotAPicture);
    try {
        if (image->imageType() == Exiv2::ImageType::rw2 && !mayOpenPreviewsOfRw2(*image))
            return failed(StoredMetadata::Outcome::Damaged);
        image->readMetadata();
        StoredMetadata stored;
        takeTags(image->exifData(), image->xmpData(), stored);
        return stored;
    } catch (const Exiv2::Error &error) {
        return failed(outcomeOf(error));
    } catch (...) {
        // bad_alloc on absurd sizes, range errors deep in a parser.
        return failed(StoredMetadata::Outcome::Damaged);
    }
}

StoredMetadata decodeStoredMetadata(const QByteArray &exifTiff, const QByteArray &xmpPacket)
{
    prepareLibrary();
    try {
        Exiv2::ExifData exif;
        if (!exifTiff.isEmpty()
            && Exiv2::ExifParser::decode(exif, reinterpret_cast<const Exiv2::byte *>(exifTiff.constData()),
                                         static_cast<uint32_t>(exifTiff.size()))
                   == Exiv2::invalidByteOrder)
            return failed(StoredMetadata::Outcome::Damaged);
        Exiv2::XmpData xmp;
        if (!xmpPacket.isEmpty()
            && Exiv2::XmpParser::decode(xmp, std::string(xmpPacket.constData(), xmpPacket.size())) != 0)
            return failed(StoredMetadata::Outcome::Damaged);
        StoredMetadata stored;
        takeTags(exif, xmp, stored);
        return stored;
    } catch (...) {
        return failed(StoredMetadata::Outcome::Damaged);
    }
}

StoredMetadata readSidecarMetadata(int fd, int64_t size)
{
    // A sidecar holds a few kilobytes of text; anything far larger is no sidecar.
    constexpr int64_t largestSidecar = 16 * 1024 * 1024;
    if (size <= 0 || size > largestSidecar)
        return failed(StoredMetadata::Outcome::NotAPicture);
    std::string packet(size_t(size), '\0');
    size_t done = 0;
    while (done < packet.size()) {
        const ssize_t got = ::pread(fd, packet.data() + done, packet.size() - done, off_t(done));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return failed(StoredMetadata::Outcome::NotReadable);
        done += size_t(got);
    }
    prepareLibrary();
    try {
        Exiv2::XmpData xmp;
        if (Exiv2::XmpParser::decode(xmp, packet) != 0)
            return failed(StoredMetadata::Outcome::Damaged);
        StoredMetadata stored;
        takeTags(Exiv2::ExifData(), xmp, stored);
        return stored;
    } catch (...) {
        return failed(StoredMetadata::Outcome::Damaged);
    }
}

QByteArray readLargestPreview(int fd, int64_t size)
{
    prepareLibrary();
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    try {
        Exiv2::Image::AutoPtr image =
            Exiv2::ImageFactory::open(Exiv2::BasicIo::AutoPtr(new FolderFileIo(fd, long(size))));
        if (image.get() == nullptr || !isRawType(image->imageType()))
            return {};
        if (image->imageType() == Exiv2::ImageType::rw2 && !mayOpenPreviewsOfRw2(*image))
            return {};
        image->readMetadata();
        if (!mayOpenPreviewsOf(*image))
            return {};
        Exiv2::PreviewManager previews(*image);
        const Exiv2::PreviewPropertiesList found = previews.getPreviewProperties();
        if (found.empty())
            return {};
        const Exiv2::PreviewImage largest = previews.getPreviewImage(found.back());
        return QByteArray(reinterpret_cast<const char *>(largest.pData()), qsizetype(largest.size()));
    } catch (...) {
        return {};
    }
#pragma GCC diagnostic pop
}
