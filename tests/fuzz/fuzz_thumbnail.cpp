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

#include <dirent.h>
#include <dlfcn.h>
#include <execinfo.h>
#include <fcntl.h>
#include <link.h>
#include <sched.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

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
// LeakSanitizer now and then reports one as leaked (once in 240,000 to
// 470,000 inputs in each of three runs, never again for the same input
// alone). libvips keeps its workers, but libheif decodes a picture on
// threads of its own that read the file through libvips's callbacks, and
// those threads end with every picture. They are ignored here, and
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

// The states of this process's other threads, from their stat files:
// kept open from one input to the next and read again from their start,
// as each read makes the file afresh (opened by name for every input, they
// took an eighth of the target's time). The folder of threads is listed
// every time, since libheif starts and ends threads with every picture.
// None of this is coverage: how often it looks depends on the threads'
// timing, not on the input, and would show libFuzzer features that are
// not there.
#define GEOFOLD_NOT_COVERAGE [[clang::no_sanitize("coverage")]]
class OtherThreads {
public:
    GEOFOLD_NOT_COVERAGE OtherThreads() : tasks(::opendir("/proc/self/task")), self(::gettid())
    {
        require(tasks != nullptr);
    }
    OtherThreads(const OtherThreads &) = delete;
    OtherThreads &operator=(const OtherThreads &) = delete;

    GEOFOLD_NOT_COVERAGE bool asleep()
    {
        ++listing;
        ::rewinddir(tasks);
        while (const dirent *task = ::readdir(tasks)) {
            if (task->d_name[0] == '.')
                continue;
            const long tid = std::atol(task->d_name);
            if (tid != self && !isAsleep(threadOf(tid, task->d_name)))
                return false;
        }
        forgetUnlisted();
        return true;
    }

private:
    struct Thread {
        long tid;
        int stat; // -1 once it read as nothing: the thread had ended
        unsigned listed;
    };

    GEOFOLD_NOT_COVERAGE Thread &threadOf(long tid, const char *name)
    {
        Thread *found = nullptr;
        for (Thread &thread : threads) {
            if (thread.tid == tid)
                found = &thread;
        }
        if (found == nullptr) {
            threads.push_back({tid, -1, 0});
            found = &threads.back();
        }
        found->listed = listing;
        // A thread that ended may leave its number to a new one.
        if (found->stat < 0) {
            char path[64];
            std::snprintf(path, sizeof path, "%s/stat", name);
            found->stat = ::openat(::dirfd(tasks), path, O_RDONLY | O_CLOEXEC);
        }
        return *found;
    }

    GEOFOLD_NOT_COVERAGE static bool isAsleep(Thread &thread)
    {
        char line[512];
        const ssize_t length = thread.stat < 0 ? 0 : ::pread(thread.stat, line, sizeof line - 1, 0);
        if (length <= 0) {
            if (thread.stat >= 0)
                ::close(thread.stat);
            thread.stat = -1;
            return true; // the thread has ended
        }
        line[length] = '\0';
        // The state follows the name in parentheses, which may hold any byte.
        const char *nameEnd = std::strrchr(line, ')');
        require(nameEnd != nullptr && nameEnd[1] == ' ');
        const char state = nameEnd[2];
        return state == 'S' || state == 'I' || state == 'Z' || state == 'X';
    }

    GEOFOLD_NOT_COVERAGE void forgetUnlisted()
    {
        for (std::size_t i = 0; i < threads.size();) {
            if (threads[i].listed == listing) {
                ++i;
                continue;
            }
            if (threads[i].stat >= 0)
                ::close(threads[i].stat);
            threads[i] = threads.back();
            threads.pop_back();
        }
    }

    DIR *const tasks;
    const long self;
    unsigned listing = 0;
    std::vector<Thread> threads;
};

// libvips's workers tell the caller that a task is done before they free
// what they kept for it (vips_thread_shutdown at the end of every task):
// a picture's call returns while a worker may still be freeing its buffers
// and their tables, and libFuzzer's leak check follows at once. The one
// leak this target reported (once in a million inputs, never for that
// input alone) was of just such objects: buffers from vips_tracked_malloc,
// a 48-byte entry and GLib arrays. So the check waits until every other
// thread is asleep, as all are once an input is done. A thread that never
// sleeps again hangs the input, which libFuzzer reports.
GEOFOLD_NOT_COVERAGE void waitForOtherThreadsToSleep()
{
    static OtherThreads others;
    // Twice in a row: a worker woken to take a mutex shows running at once.
    for (int seen = 0; seen < 2;) {
        if (others.asleep()) {
            ++seen;
        } else {
            seen = 0;
            sched_yield();
        }
    }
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
    // Small pictures only: a square one still shrinks to the thumbnail's
    // side, and a thin one by any of JPEG's shrinks on load (1,920 x 8 by
    // an eighth). At 4,000,000 pixels, the damaged pictures of 65,288 x 6
    // and 8 x 26,118 that fuzzing makes took 15 to 70 ms each, half the
    // time of a corpus; a whole picture of this many takes 20 to 70 ms,
    // the tallest the longest.
    static const ThumbnailRecipe recipe{240, 256 * 256};
    static PixelBudget budget(recipe.largestPicture);
    scratch.write(data, size);
    check(makePictureThumbnail(picture, recipe, budget), recipe);
    check(makePictureThumbnail(raw, recipe, budget), recipe);
    waitForOtherThreadsToSleep();
    return 0;
}
