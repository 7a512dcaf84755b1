// Every libvips call of the program, written against libvips 8.14 (Debian
// 12). We rely on: vips_init; vips_block_untrusted_set and
// vips_operation_block_set, to let only the loaders of the formats we show
// read a file, whatever its name says; vips_concurrency_set and
// vips_cache_set_max, since we run one picture a core ourselves and every
// picture once; vips_vector_set_enabled, off (see startVips);
// vips_source_new_from_descriptor and _from_memory;
// vips_class_find once for our loaders' classes, whose is_a_source and
// vips_source_rewind find which of them takes a source, and vips_call of
// that loader for the header alone; vips_thumbnail_source, which shrinks on load,
// turns the picture upright by its EXIF orientation, and converts through
// an embedded ICC profile to sRGB; the loaders' fail_on option, so that a
// truncated or damaged picture fails instead of coming out grey where the
// data ran out; vips_colourspace and vips_flatten, for grey, 16-bit and
// transparent pictures; vips_image_copy_memory, to encode the small result
// more than once; vips_jpegsave_buffer with strip, which writes no EXIF,
// XMP, IPTC or ICC block; vips_error_clear and vips_thread_shutdown.
// libvips tells of damaged files through GLib's log; those lines are
// silenced, as the pass says itself which pictures it skipped.

#include "thumbnails/vips_thumbnail.h"

#include <vips/vips.h>
#include <vips/vector.h>

#include <unistd.h>

#include <array>
#include <cstring>

namespace {

// A thumbnail of 240 px at this quality is about 10 to 20 KB for a photo;
// thumbnailEncoding() names it. A picture of fine detail everywhere (240 px
// of colour noise gives 36 KB) is encoded again at the lower qualities
// until it fits in thumbnailBytesAtMost.
constexpr int jpegQualities[] = {80, 60, 40, 20};
constexpr size_t thumbnailBytesAtMost = 40 * 1024;

const char *const allowedLoaders[] = {"VipsForeignLoadJpeg", "VipsForeignLoadPng",   "VipsForeignLoadWebp",
                                      "VipsForeignLoadTiff", "VipsForeignLoadNsgif", "VipsForeignLoadHeif"};
// The same loaders by the nickname of their operation on a source.
const char *const allowedSourceLoaders[] = {"jpegload_source", "pngload_source", "webpload_source",
                                            "tiffload_source", "gifload_source", "heifload_source"};

void dropMessage(const gchar *, GLogLevelFlags, const gchar *, gpointer) {}

}

bool startVips()
{
    static const bool ready = [] {
        if (VIPS_INIT("geofold"))
            return false;
        g_log_set_handler("VIPS", GLogLevelFlags(G_LOG_LEVEL_WARNING | G_LOG_LEVEL_MESSAGE | G_LOG_LEVEL_INFO),
                          dropMessage, nullptr);
        vips_block_untrusted_set(TRUE);
        vips_operation_block_set("VipsForeignLoad", TRUE);
        for (const char *loader : allowedLoaders)
            vips_operation_block_set(loader, FALSE);
        vips_concurrency_set(1);
        vips_cache_set_max(0);
        // Debian's orc frees the code it generated for one pipeline while
        // another thread's is being freed: a publish died in orc_code_free
        // now and then. The plain loops are nearly as fast at our sizes.
        vips_vector_set_enabled(FALSE);
        return true;
    }();
    return ready;
}

namespace {

// Drops one reference to a libvips object when it goes.
template <typename Object>
struct Owned {
    Object *object = nullptr;
    Owned() = default;
    explicit Owned(Object *taken) : object(taken) {}
    Owned(const Owned &) = delete;
    Owned &operator=(const Owned &) = delete;
    ~Owned()
    {
        if (object != nullptr)
            g_object_unref(object);
    }
    Object *get() const { return object; }
};

Owned<VipsSource> sourceOf(const PictureInput &input)
{
    if (input.fd >= 0) {
        // The source reads through a copy of the descriptor, which shares
        // its offset with ours.
        if (::lseek(input.fd, 0, SEEK_SET) != 0)
            return {};
        return Owned<VipsSource>(vips_source_new_from_descriptor(input.fd));
    }
    return Owned<VipsSource>(vips_source_new_from_memory(input.bytes.constData(), size_t(input.bytes.size())));
}

// Which of our loaders takes the source. libvips's own search asks every
// loader it has, ImageMagick's among them, which lists its folder of
// modules on every call: most of the time of a small picture went there.
// The classes are found once, as finding one walks all of them.
const char *loaderOf(VipsSource *source)
{
    static const auto classes = [] {
        std::array<const VipsForeignLoadClass *, std::size(allowedSourceLoaders)> found{};
        for (std::size_t i = 0; i < found.size(); ++i)
            found[i] = reinterpret_cast<const VipsForeignLoadClass *>(
                vips_class_find("VipsForeignLoad", allowedSourceLoaders[i]));
        return found;
    }();
    for (std::size_t i = 0; i < classes.size(); ++i) {
        if (classes[i] == nullptr || classes[i]->is_a_source == nullptr)
            continue;
        if (vips_source_rewind(source) != 0)
            return nullptr;
        if (classes[i]->is_a_source(source))
            return vips_source_rewind(source) == 0 ? allowedSourceLoaders[i] : nullptr;
    }
    return nullptr;
}

EncodedThumbnail failed()
{
    vips_error_clear();
    return {};
}

}

PictureHeader readPictureHeader(const PictureInput &input)
{
    PictureHeader header;
    if (!startVips())
        return header;
    const Owned<VipsSource> source = sourceOf(input);
    if (source.get() == nullptr) {
        vips_error_clear();
        return header;
    }
    const char *loader = loaderOf(source.get());
    VipsImage *loaded = nullptr;
    if (loader == nullptr
        || vips_call(loader, source.get(), &loaded, "access", VIPS_ACCESS_SEQUENTIAL, "fail_on", VIPS_FAIL_ON_ERROR,
                     nullptr)
               != 0) {
        vips_error_clear();
        return header;
    }
    const Owned<VipsImage> image(loaded);
    header.readable = true;
    header.width = vips_image_get_width(image.get());
    header.height = vips_image_get_height(image.get());
    header.bands = vips_image_get_bands(image.get());
    header.sampleBytes = int(vips_format_sizeof(vips_image_get_format(image.get())));
    header.shrinksOnLoad = std::strcmp(loader, "jpegload_source") == 0;
    return header;
}

EncodedThumbnail encodeThumbnail(const PictureInput &input, int longestSide)
{
    if (!startVips())
        return failed();
    const Owned<VipsSource> source = sourceOf(input);
    if (source.get() == nullptr)
        return failed();
    VipsImage *made = nullptr;
    // The option itself is not handed on to the loader of a source in 8.14;
    // the loader's own option string is.
    if (vips_thumbnail_source(source.get(), &made, longestSide, "height", longestSide, "size", VIPS_SIZE_DOWN,
                              "option_string", "fail_on=error", nullptr)
        != 0)
        return failed();
    const Owned<VipsImage> thumbnail(made);
    VipsImage *converted = nullptr;
    if (vips_colourspace(thumbnail.get(), &converted, VIPS_INTERPRETATION_sRGB, nullptr) != 0)
        return failed();
    const Owned<VipsImage> srgb(converted);
    // JPEG has no transparency: what shows through is white, as on the page.
    Owned<VipsImage> flattened;
    if (vips_image_hasalpha(srgb.get())) {
        VipsArrayDouble *white = vips_array_double_newv(3, 255.0, 255.0, 255.0);
        VipsImage *flat = nullptr;
        const int status = vips_flatten(srgb.get(), &flat, "background", white, nullptr);
        vips_area_unref(VIPS_AREA(white));
        if (status != 0)
            return failed();
        flattened.object = flat;
    }
    // The decoding happens here, so a picture that fails part way fails now;
    // the small result is kept, to be encoded again if need be.
    const Owned<VipsImage> finished(
        vips_image_copy_memory(flattened.get() != nullptr ? flattened.get() : srgb.get()));
    if (finished.get() == nullptr)
        return failed();
    EncodedThumbnail encoded;
    for (const int quality : jpegQualities) {
        void *buffer = nullptr;
        size_t length = 0;
        if (vips_jpegsave_buffer(finished.get(), &buffer, &length, "Q", quality, "strip", TRUE, "optimize_coding",
                                 TRUE, nullptr)
            != 0)
            return failed();
        encoded.jpeg = QByteArray(static_cast<const char *>(buffer), qsizetype(length));
        g_free(buffer);
        if (length <= thumbnailBytesAtMost)
            break;
    }
    encoded.made = true;
    encoded.width = vips_image_get_width(finished.get());
    encoded.height = vips_image_get_height(finished.get());
    return encoded;
}

const char *thumbnailEncoding()
{
    return "jpeg-q80-40k-srgb-stripped";
}

void releaseThreadBuffers()
{
    if (startVips())
        vips_thread_shutdown();
}
