#include "driver/early_writeback.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>

namespace {

// About 20 MB are written in this time; each hint starts the writes of what
// has come since the last.
constexpr std::chrono::milliseconds hintInterval(10);

// The room kept ahead of the end, asked for anew when half of it is used.
constexpr off_t roomAhead = off_t(64) << 20;
// A map smaller than this is written before room ahead would pay: in memory
// (tmpfs) the room is memory cleared and given back, some 40 ms for a map of
// a few bytes.
constexpr off_t roomAheadFrom = off_t(1) << 20;
// The hints start with the file this large, so that a small map is
// written without their thread.
constexpr qint64 hintsFrom = roomAheadFrom;

off_t fileEnd(int descriptor)
{
    struct stat status {};
    return ::fstat(descriptor, &status) == 0 ? status.st_size : -1;
}

}

EarlyWriteback::EarlyWriteback(int descriptor)
    : descriptor(descriptor)
{
    if (descriptor >= 0)
        hinter = std::thread([this] { hintUntilStopped(); });
}

EarlyWriteback::~EarlyWriteback()
{
    {
        const std::lock_guard lock(mutex);
        stopping = true;
    }
    stopRequested.notify_one();
    if (hinter.joinable())
        hinter.join();
    releaseRoomPastTheEnd();
}

void EarlyWriteback::hintUntilStopped()
{
    bool startsWrites = true;
    std::unique_lock lock(mutex);
    // The first hints one interval on: what is written by then is worth them.
    while (!stopRequested.wait_for(lock, hintInterval, [this] { return stopping; })) {
        lock.unlock();
        allocateAhead();
#if defined(SYNC_FILE_RANGE_WRITE)
        // The whole file: pages already on their way are passed over. A
        // failure (a file system without it) only leaves the work to the flush.
        if (startsWrites)
            startsWrites = ::sync_file_range(descriptor, 0, 0, SYNC_FILE_RANGE_WRITE) == 0;
#endif
        lock.lock();
    }
}

void EarlyWriteback::allocateAhead()
{
    if (!allocates)
        return;
    const off_t end = fileEnd(descriptor);
    if (end < roomAheadFrom || end + roomAhead / 2 < allocatedEnd)
        return;
    // Beyond the end, without moving it: the file's size stays what was
    // written. A refusal (no room on the disk, a file system without it)
    // ends the hints; the writes then allocate as they would anyway.
    allocates = ::fallocate(descriptor, FALLOC_FL_KEEP_SIZE, end, roomAhead) == 0;
    allocatedEnd = end + roomAhead;
}

void EarlyWriteback::releaseRoomPastTheEnd()
{
    if (allocatedEnd == 0)
        return;
    // Cutting a file at its own size gives back the blocks allocated past
    // it. Should that fail, they stay allocated with the file, nothing more.
    const off_t end = fileEnd(descriptor);
    if (end >= 0 && ::ftruncate(descriptor, end) != 0)
        return;
}

EarlyWritebackDevice::EarlyWritebackDevice(QFile &file, int descriptor)
    : file(file)
    , descriptor(descriptor)
{
    open(QIODevice::WriteOnly | QIODevice::Unbuffered);
}

bool EarlyWritebackDevice::finish()
{
    const bool flushed = file.flush();
    writeback.reset();
    return flushed;
}

qint64 EarlyWritebackDevice::writeData(const char *data, qint64 size)
{
    const qint64 done = file.write(data, size);
    if (done > 0) {
        written += done;
        if (!writeback && written >= hintsFrom && descriptor >= 0)
            writeback.emplace(descriptor);
    }
    return done;
}
