#include "walker/directory_walker.h"

#include "parallel/work_pool.h"
#include "walker/folder_listing.h"

#include <QDir>
#include <QFile>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <deque>
#include <memory>
#include <unordered_set>
#include <vector>

namespace {

// Folders on the current chain keep their descriptors so that the next
// subfolder opens relative to its parent: no path is ever longer than one
// name, however deep the tree. Beyond this many, the shallower ones are
// closed and opened again, name by name from the root, when the walk climbs
// back to them.
constexpr size_t maxOpenFolders = 128;
constexpr size_t foldersKeptOnReopen = maxOpenFolders / 2;

constexpr int folderOpenFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;

struct FolderIdentity {
    dev_t device = 0;
    ino_t inode = 0;
    bool operator==(const FolderIdentity &) const = default;
};

struct FolderIdentityHash {
    size_t operator()(const FolderIdentity &identity) const
    {
        return std::hash<ino_t>()(identity.inode) ^ (std::hash<dev_t>()(identity.device) << 1);
    }
};

struct ChainFolder {
    int fd = -1;
    FolderIdentity identity;
    QString name;            // the entry's name in its parent; empty for the root
    qsizetype pathLength = 0; // of Walk::path while this folder is walked
    std::vector<QString> subfolders;
    size_t nextSubfolder = 0;
};

// A location file read on another thread, taken in walk order once done.
struct ReadAhead {
    // Copies held here, so that the walk's thread, not a reader, lets them
    // go: their text may be shared with the walk's path, which Qt changes
    // in code the thread sanitizer cannot see.
    QString link;
    QString defaultImage;
    LocationFileReading reading;
    std::atomic<bool> done{false};
};

// Readings are taken as soon as they are done; at most this many wait
// behind a slow one at the front, which bounds the files open at once.
constexpr std::size_t maxReadAhead = 64;
// Smaller files are read on the walk's own thread: handing them over would
// cost more than reading them (most lists hold a few places).
constexpr off_t readAheadFrom = 16 * 1024;

// Who reads a folder's location files, as the walk runs it: the pool needs
// more than one thread to be worth having.
enum class ReadingPlan { WalkThread, ReadingPool, Reporter };

ReadingPlan readingPlan(const WalkOptions &options)
{
    switch (options.readers) {
    case LocationFileReaders::ReadingPool:
        return options.readingThreads > 1 ? ReadingPlan::ReadingPool : ReadingPlan::WalkThread;
    case LocationFileReaders::Reporter:
        return ReadingPlan::Reporter;
    case LocationFileReaders::WalkThread:
        break;
    }
    return ReadingPlan::WalkThread;
}

struct Walk {
    const WalkOptions &options;
    WalkReporter &reporter;
    const ReadingPlan plan;
    QDir linkRoot;
    PlaceList places{};
    std::unique_ptr<ListingBuffer> listingBuffer = std::make_unique_for_overwrite<ListingBuffer>();
    // With the reading pool: the readings under way, in walk order (the pool
    // goes first, waiting for its jobs, when the walk ends).
    std::deque<ReadAhead> readAhead{};
    std::unique_ptr<WorkPool> readers{};
    std::vector<ChainFolder> chain{};
    std::unordered_set<FolderIdentity, FolderIdentityHash> onChain{};
    QString path{};                 // absolute path of the folder last entered
    qsizetype relativeFrom = 0;     // where the path below linkRoot begins; 0 when linkRoot is elsewhere
    size_t openFolders = 0;
    size_t shallowestOpen = 1;      // chain[1 .. shallowestOpen-1] are closed; the root never is
};

bool identify(int fd, FolderIdentity &identity)
{
    struct stat status;
    if (::fstat(fd, &status) != 0)
        return false;
    identity = {status.st_dev, status.st_ino};
    return true;
}

// The absolute form of the path as typed: resolved against the working
// folder, without "." or ".." steps, as the entries' absolute paths read.
QString absoluteRoot(const QString &path)
{
    return QDir::cleanPath(QDir::isAbsolutePath(path) ? path : QDir::currentPath() + QLatin1Char('/') + path);
}

// The folder's path relative to linkRoot, as QDir::relativeFilePath gives
// it, except for linkRoot itself: Qt 6 answers "." there, where the links
// need the empty text.
QString linkText(const Walk &walk)
{
    if (walk.options.absoluteLinks)
        return walk.path;
    if (walk.relativeFrom > 0) // linkRoot is the scan root: the path below it, read off directly
        return walk.path.size() > walk.relativeFrom ? walk.path.mid(walk.relativeFrom) : QString();
    const QString relative = walk.linkRoot.relativeFilePath(walk.path);
    return relative == QLatin1String(".") ? QString() : relative;
}

void closeFolder(Walk &walk, ChainFolder &folder)
{
    if (folder.fd < 0)
        return;
    ::close(folder.fd);
    folder.fd = -1;
    --walk.openFolders;
}

void limitOpenFolders(Walk &walk)
{
    while (walk.openFolders > maxOpenFolders && walk.shallowestOpen + 1 < walk.chain.size())
        closeFolder(walk, walk.chain[walk.shallowestOpen++]);
}

// The descriptor of the deepest folder on the chain, opened again from the
// root if it was closed. -1 when that folder has gone or is no longer the
// same folder; the rest of it is then skipped. `error` is the errno of the
// open that failed, 0 when a folder opened but was another one.
int openChainTop(Walk &walk, int &error)
{
    const size_t top = walk.chain.size() - 1;
    if (walk.chain[top].fd >= 0)
        return walk.chain[top].fd;
    const size_t keptFrom = top > foldersKeptOnReopen ? top - foldersKeptOnReopen + 1 : 1;
    for (size_t level = 1; level <= top; ++level) {
        ChainFolder &folder = walk.chain[level];
        const int fd = ::openat(walk.chain[level - 1].fd, QFile::encodeName(folder.name).constData(), folderOpenFlags);
        FolderIdentity identity;
        error = fd < 0 ? errno : 0;
        const bool same = fd >= 0 && identify(fd, identity) && identity == folder.identity;
        if (!same) {
            if (fd >= 0)
                ::close(fd);
            for (size_t opened = 1; opened < level; ++opened)
                closeFolder(walk, walk.chain[opened]);
            walk.shallowestOpen = top + 1;
            for (size_t gone = level; gone <= top; ++gone)
                walk.chain[gone].nextSubfolder = walk.chain[gone].subfolders.size();
            return -1;
        }
        folder.fd = fd;
        ++walk.openFolders;
        if (level - 1 >= 1 && level - 1 < keptFrom)
            closeFolder(walk, walk.chain[level - 1]);
    }
    walk.shallowestOpen = keptFrom;
    return walk.chain[top].fd;
}

void appendPlaces(Walk &walk, LocationFileReading &reading)
{
    walk.places.appendBlock(std::move(reading.places));
}

// Takes the readings that are done from the front, in walk order; all of
// them, waiting as needed, when `keep` is 0.
void takeReadings(Walk &walk, std::size_t keep)
{
    while (!walk.readAhead.empty()) {
        ReadAhead &front = walk.readAhead.front();
        if (walk.readAhead.size() > keep)
            front.done.wait(false, std::memory_order_acquire);
        else if (!front.done.load(std::memory_order_acquire))
            return;
        appendPlaces(walk, front.reading);
        walk.readAhead.pop_front();
    }
}

// Opens each file here, where the folder's descriptor is, and leaves the
// reading to the pool; its slot in readAhead keeps the walk's order.
void readAhead(Walk &walk, const ChainFolder &folder, const ListedFolder &listed,
               const std::vector<QByteArray> &fileNames)
{
    for (const QByteArray &fileName : fileNames) {
        walk.reporter.readingLocationFile(listed, fileName);
        const int fd = ::openat(folder.fd, fileName.constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
        if (fd < 0)
            continue;
        ReadAhead &slot = walk.readAhead.emplace_back();
        struct stat status;
        if (::fstat(fd, &status) == 0 && status.st_size < readAheadFrom) {
            slot.reading = readOpenedLocationFile(fd, listed.link, listed.defaultImage);
            slot.done.store(true, std::memory_order_relaxed);
            takeReadings(walk, maxReadAhead);
            continue;
        }
        slot.link = listed.link;
        slot.defaultImage = listed.defaultImage;
        walk.readers->submit([fd, &slot] {
            slot.reading = readOpenedLocationFile(fd, slot.link, slot.defaultImage);
            slot.done.store(true, std::memory_order_release);
            slot.done.notify_one();
        });
        takeReadings(walk, maxReadAhead);
    }
}

void readOnWalkThread(Walk &walk, const ChainFolder &folder, const ListedFolder &listed,
                      const std::vector<QByteArray> &fileNames)
{
    for (const QByteArray &fileName : fileNames) {
        walk.reporter.readingLocationFile(listed, fileName);
        LocationFileReading reading = readLocationFileAt(folder.fd, fileName, listed.link, listed.defaultImage);
        if (reading.opened)
            appendPlaces(walk, reading);
    }
}

void leaveToReporter(Walk &walk, const ListedFolder &listed, const std::vector<QByteArray> &fileNames)
{
    for (const QByteArray &fileName : fileNames)
        walk.reporter.readingLocationFile(listed, fileName);
}

void readFolder(Walk &walk, ChainFolder &folder)
{
    FolderListing listing = listFolder(folder.fd, *walk.listingBuffer, walk.options.wantedFile);
    const QString link = linkText(walk);
    const ListedFolder listed{folder.fd, walk.path, link, listing.defaultImage, listing.wantedFiles};
    walk.reporter.folderListed(listed);
    switch (walk.plan) {
    case ReadingPlan::WalkThread:
        readOnWalkThread(walk, folder, listed, listing.locationFiles);
        break;
    case ReadingPlan::ReadingPool:
        readAhead(walk, folder, listed, listing.locationFiles);
        break;
    case ReadingPlan::Reporter:
        leaveToReporter(walk, listed, listing.locationFiles);
        break;
    }
    folder.subfolders = std::move(listing.subfolders);
}

void enterFolder(Walk &walk, int fd, const FolderIdentity &identity, const QString &name)
{
    walk.chain.push_back({fd, identity, name, walk.path.size(), {}, 0});
    walk.onChain.insert(identity);
    ++walk.openFolders;
    limitOpenFolders(walk);
    readFolder(walk, walk.chain.back());
}

void leaveFolder(Walk &walk)
{
    ChainFolder &folder = walk.chain.back();
    closeFolder(walk, folder);
    walk.onChain.erase(folder.identity);
    walk.chain.pop_back();
    if (walk.shallowestOpen > walk.chain.size())
        walk.shallowestOpen = walk.chain.size();
}

// Enters the next subfolder of the deepest folder on the chain, printing
// its line first, as a folder that then cannot be read has it too.
void enterNextSubfolder(Walk &walk)
{
    ChainFolder &parent = walk.chain.back();
    const QString name = parent.subfolders[parent.nextSubfolder++];
    walk.path.truncate(parent.pathLength);
    if (!walk.path.endsWith(QLatin1Char('/')))
        walk.path += QLatin1Char('/');
    walk.path += name;
    walk.reporter.enteringFolder(walk.path);

    int error = 0;
    const int parentFd = openChainTop(walk, error);
    if (parentFd < 0) {
        // A folder above it went away, or another took its place.
        walk.reporter.folderSkipped({walk.path, error != 0 ? FolderSkip::Unreadable : FolderSkip::NotAFolderAnyMore, error});
        return;
    }
    const int fd = ::openat(parentFd, QFile::encodeName(name).constData(), folderOpenFlags);
    if (fd < 0) {
        error = errno;
        walk.reporter.folderSkipped(
            {walk.path, error == ENOTDIR ? FolderSkip::NotAFolderAnyMore : FolderSkip::Unreadable, error});
        return;
    }
    FolderIdentity identity;
    if (!identify(fd, identity)) {
        error = errno;
        ::close(fd);
        walk.reporter.folderSkipped({walk.path, FolderSkip::Unreadable, error});
        return;
    }
    // A folder already on the chain (a link to an ancestor, or to itself)
    // would be walked without end; it is listed but not entered.
    if (walk.onChain.contains(identity)) {
        ::close(fd);
        walk.reporter.folderSkipped({walk.path, FolderSkip::OnChain});
        return;
    }
    enterFolder(walk, fd, identity, name);
}
}

PlaceList scanDirectory(const QString &path, const WalkOptions &options, WalkReporter &reporter)
{
    const int rootFd = ::open(QFile::encodeName(path).constData(), folderOpenFlags);
    FolderIdentity identity;
    if (rootFd < 0 || !identify(rootFd, identity)) {
        const int error = errno;
        if (rootFd >= 0)
            ::close(rootFd);
        reporter.folderSkipped({absoluteRoot(path), FolderSkip::Unreadable, error});
        return {};
    }
    Walk walk{.options = options,
              .reporter = reporter,
              .plan = readingPlan(options),
              .linkRoot = QDir(options.linkRoot.isEmpty() ? path : options.linkRoot)};
    // Few descriptors wait at once: each pending reading holds one.
    if (walk.plan == ReadingPlan::ReadingPool)
        walk.readers = std::make_unique<WorkPool>(options.readingThreads, 4 * std::size_t(options.readingThreads));
    walk.path = absoluteRoot(path);
    if (walk.linkRoot.absolutePath() == walk.path)
        walk.relativeFrom = walk.path.size() + (walk.path.endsWith(QLatin1Char('/')) ? 0 : 1);
    enterFolder(walk, rootFd, identity, QString());
    while (!walk.chain.empty()) {
        const ChainFolder &top = walk.chain.back();
        if (top.nextSubfolder < top.subfolders.size())
            enterNextSubfolder(walk);
        else
            leaveFolder(walk);
    }
    if (walk.readers)
        takeReadings(walk, 0);
    return std::move(walk.places);
}
