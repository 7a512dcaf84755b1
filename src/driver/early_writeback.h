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

#include <QFile>
#include <QIODevice>

#include <sys/types.h>

#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>

class EarlyWriteback {
public:
    // Gives the hints for the open file `descriptor`, the first one
    // interval after it starts, until destroyed.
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

// What a map is written through: the bytes go on to `file` as they come,
// and the hints start once the file is past a megabyte. A smaller map is
// whole before a hint would find anything to do, and starting the hints'
// thread would cost more than writing it.
class EarlyWritebackDevice final : public QIODevice {
public:
    // `descriptor` is the open file that `file` writes to.
    EarlyWritebackDevice(QFile &file, int descriptor);
    // Flushes what `file` still holds, then ends the hints.
    bool finish();

protected:
    qint64 readData(char *, qint64) override { return -1; }
    qint64 writeData(const char *data, qint64 size) override;

private:
    QFile &file;
    const int descriptor;
    qint64 written = 0;
    std::optional<EarlyWriteback> writeback;
};
