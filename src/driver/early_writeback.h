#pragma once
// Starts the disk writes of a file while it is still being written, from a
// thread of its own, so that the flush that makes the map durable before it
// replaces the earlier one waits for little more than the last part of it,
// instead of for all of it after the last byte. The same thread keeps disk
// room allocated a stretch ahead of the file's end, so that the writes find
// their blocks there instead of asking for each, under a lock that they
// would share with the disk writes. Only hints to the system: where they
// cannot be given, nothing changes; the room past the end is given back
// when the writing is done.

#include <sys/types.h>

#include <condition_variable>
#include <mutex>
#include <thread>

class EarlyWriteback {
public:
    // Starts giving the hints for the open file `descriptor`, until destroyed.
    explicit EarlyWriteback(int descriptor);
    ~EarlyWriteback();
    EarlyWriteback(const EarlyWriteback &) = delete;
    EarlyWriteback &operator=(const EarlyWriteback &) = delete;

private:
    void hintUntilStopped();
    void allocateAhead();
    void releaseRoomPastTheEnd();

    const int descriptor;
    // Where the room allocated ahead ends; 0 while none is.
    off_t allocatedEnd = 0;
    bool allocates = true;
    std::mutex mutex;
    std::condition_variable stopRequested;
    bool stopping = false;
    std::thread hinter;
};
