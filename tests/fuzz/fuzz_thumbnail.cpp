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
#include <sanitizer/lsan_interface.h>

#include <dlfcn.h>
#include <link.h>
#include <execinfo.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <thread>

namespace {

void require(bool condition)
{
    if (!condition)
        std::abort();
}

// Small GObjects live in slabs of GLib's slice allocator (2.74), where
// LeakSanitizer sees no leaked object: every slice a malloc of its own. Set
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

// The first slice of every thread still makes that thread's block of
// magazines: 2,032 bytes from g_malloc0, held only in the thread's own
// storage and freed when the thread ends, which GLib counts among the
// allocations known to be leaked (its valgrind suppressions take them).
// LeakSanitizer now and then reports one as leaked, as libvips starts and
// ends its workers (once in 240,000 to 470,000 inputs in each of three
// runs, never again for the same input alone). They are ignored here, and
// only they: blocks of that size allocated from within g_slice_alloc.
constexpr std::size_t threadBlockSize = 2032;
const char *sliceAllocStart = nullptr;
const char *sliceAllocEnd = nullptr;
std::atomic<int> threadBlocksIgnored{0};

bool madeBySliceAlloc()
{
    void *frames[16];
    const int depth = backtrace(frames, 16);
    for (int frame = 0; frame < depth; ++frame) {
        const char *at = static_cast<const char *>(frames[frame]);
        if (at > sliceAllocStart && at < sliceAllocEnd)
            return true;
    }
    return false;
}

void ignoreThreadBlocks(const volatile void *block, std::size_t size)
{
    if (size == threadBlockSize && sliceAllocEnd != nullptr && madeBySliceAlloc()) {
        __lsan_ignore_object(const_cast<const void *>(block));
        ++threadBlocksIgnored;
    }
}

void freed(const volatile void *) {}

void watchForThreadBlocks()
{
    Dl_info where;
    const ElfW(Sym) *symbol = nullptr;
    void *const sliceAlloc = dlsym(RTLD_DEFAULT, "g_slice_alloc");
    // The function's extent, from its entry in GLib's symbol table.
    void **entry = const_cast<void **>(reinterpret_cast<const void **>(&symbol));
    require(sliceAlloc != nullptr && dladdr1(sliceAlloc, &where, entry, RTLD_DL_SYMENT) != 0 && symbol != nullptr
            && symbol->st_size > 0);
    sliceAllocStart = static_cast<const char *>(sliceAlloc);
    sliceAllocEnd = sliceAllocStart + symbol->st_size;
    // The unwinder loads its library on its first call: not inside a hook.
    void *frames[2];
    backtrace(frames, 2);
    // Hooks come in pairs: the sanitizer takes none without the other.
    require(__sanitizer_install_malloc_and_free_hooks(ignoreThreadBlocks, freed) != 0);
    // A new thread's first slice makes its block, which must be seen: a
    // GLib whose block differs would otherwise bring the reports back.
    std::thread([] { g_slice_free1(24, g_slice_alloc(24)); }).join();
    require(threadBlocksIgnored > 0);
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
    watchForThreadBlocks();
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
