#include "driver/early_writeback.h"

#include <fcntl.h>

#include <chrono>

namespace {

// About 20 MB are written in this time; each hint starts the writes of what
// has come since the last.
constexpr std::chrono::milliseconds hintInterval(10);

}

EarlyWriteback::EarlyWriteback(int descriptor)
{
#if defined(SYNC_FILE_RANGE_WRITE)
    if (descriptor >= 0)
        starter = std::thread([this, descriptor] { startWritesUntilStopped(descriptor); });
#else
    (void)descriptor;
#endif
}

EarlyWriteback::~EarlyWriteback()
{
    {
        const std::lock_guard lock(mutex);
        stopping = true;
    }
    stopRequested.notify_one();
    if (starter.joinable())
        starter.join();
}

void EarlyWriteback::startWritesUntilStopped([[maybe_unused]] int descriptor)
{
#if defined(SYNC_FILE_RANGE_WRITE)
    std::unique_lock lock(mutex);
    while (!stopRequested.wait_for(lock, hintInterval, [this] { return stopping; })) {
        lock.unlock();
        // The whole file: pages already on their way are passed over. A
        // failure (a file system without it) only leaves the work to the flush.
        if (::sync_file_range(descriptor, 0, 0, SYNC_FILE_RANGE_WRITE) != 0)
            return;
        lock.lock();
    }
#endif
}
