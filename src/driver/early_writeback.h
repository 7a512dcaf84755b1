#pragma once
// Starts the disk writes of a file while it is still being written, from a
// thread of its own, so that the flush that makes the map durable before it
// replaces the earlier one waits for little more than the last part of it,
// instead of for all of it after the last byte. Only a hint to the system:
// where it cannot be given, nothing changes.

#include <condition_variable>
#include <mutex>
#include <thread>

class EarlyWriteback {
public:
    // Starts giving the hint for the open file `descriptor`, until destroyed.
    explicit EarlyWriteback(int descriptor);
    ~EarlyWriteback();
    EarlyWriteback(const EarlyWriteback &) = delete;
    EarlyWriteback &operator=(const EarlyWriteback &) = delete;

private:
    void startWritesUntilStopped(int descriptor);

    std::mutex mutex;
    std::condition_variable stopRequested;
    bool stopping = false;
    std::thread starter;
};
