/*
 * Keeps folders and files as entries of one map sorted by whole path, where an entry without bytes
 * is a folder. Listing and removal rely on that order to reach what lies below a folder as one
 * range. The public calls take entriesLock themselves or through putNewFile and namesBelow, while
 * isFolder and makeFoldersHeld expect it held, as a std::mutex must not be locked twice by one
 * thread. The folder lock is a mutex of its own, so its holder can go on using the store.
 */
#include "files/memory_files.h"

#include <QDataStream>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>

namespace {

// "a/b" gives "a"; "a" and "/a" both give the empty path, which isFolder takes for the root.
QString parentOf(const QString &path)
{
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    return slash <= 0 ? QString() : path.left(slash);
}

QString writeFailure(const QString &path, int error)
{
    return QStringLiteral("cannot write %1: %2").arg(path, QString::fromLocal8Bit(std::strerror(error)));
}

// The first path after every one below `folder`: '0' follows '/'.
QString pastBelow(const QString &folder)
{
    return folder + QLatin1Char('0');
}

// Takes over a mutex that is already locked and only unlocks it. It has to end on the thread that
// locked it, and before the store that owns the mutex.
class MemoryLock : public FolderLock {
public:
    explicit MemoryLock(std::mutex &lock)
        : held(lock)
    {
    }
    ~MemoryLock() override { held.unlock(); }

private:
    std::mutex &held;
};

}

bool MemoryFiles::isFolder(const QString &path) const
{
    if (path.isEmpty())
        return true; // the root
    const auto found = entries.find(path);
    // An empty file still holds a QByteArray, so only a folder has no value here.
    return found != entries.end() && !found->second;
}

bool MemoryFiles::makeFoldersHeld(const QString &path)
{
    if (path.isEmpty())
        return true;
    const auto found = entries.find(path);
    // A folder found here ends the climb, as those above it are there already; a file in the way
    // fails the call.
    if (found != entries.end())
        return !found->second;
    // Parents go in first: with only "a" there, "a/b/c" adds "a/b" and then itself. A file in the
    // way is met before anything is added.
    if (!makeFoldersHeld(parentOf(path)))
        return false;
    entries.emplace(path, std::nullopt);
    return true;
}

bool MemoryFiles::makeFolders(const QString &path)
{
    const std::lock_guard guard(entriesLock);
    return makeFoldersHeld(path);
}

bool MemoryFiles::putNewFile(const QString &path, QByteArray bytes, QString &problem)
{
    const std::lock_guard guard(entriesLock);
    if (!isFolder(parentOf(path))) {
        problem = writeFailure(path, entries.count(parentOf(path)) ? ENOTDIR : ENOENT);
        return false;
    }
    // emplace leaves an entry that is already there untouched, be it file or folder, as O_EXCL
    // does on the disk.
    if (!entries.emplace(path, std::move(bytes)).second) {
        problem = writeFailure(path, EEXIST);
        return false;
    }
    return true;
}

bool MemoryFiles::writeNewFile(const QString &path, QByteArrayView bytes, QString &problem)
{
    // The copy before the lock: the writers of a site's files are many.
    return putNewFile(path, bytes.toByteArray(), problem);
}

bool MemoryFiles::copyFromDisk(const QString &from, const QString &to)
{
    QFile source(from);
    if (!source.open(QIODevice::ReadOnly) || !makeFolders(parentOf(to)))
        return false;
    // Dropped, as the caller learns only whether the copy was made.
    QString problem;
    return putNewFile(to, source.readAll(), problem);
}

bool MemoryFiles::replaceFile(const QString &path, const QByteArray &bytes, QString &problem)
{
    const std::lock_guard guard(entriesLock);
    if (!isFolder(parentOf(path))) {
        problem = writeFailure(path, entries.count(parentOf(path)) ? ENOTDIR : ENOENT);
        return false;
    }
    const auto [at, made] = entries.try_emplace(path, bytes);
    if (!made) {
        // The path was there already: a folder is refused, and only a file has its bytes
        // exchanged.
        if (!at->second) {
            problem = writeFailure(path, EISDIR);
            return false;
        }
        at->second = bytes;
    }
    return true;
}

std::optional<QByteArray> MemoryFiles::readFile(const QString &path, qint64 limit)
{
    const std::lock_guard guard(entriesLock);
    const auto found = entries.find(path);
    if (found == entries.end() || !found->second)
        return std::nullopt;
    return limit < 0 ? *found->second : found->second->left(limit);
}

bool MemoryFiles::exists(const QString &path)
{
    const std::lock_guard guard(entriesLock);
    return entries.count(path) > 0;
}

QStringList MemoryFiles::namesBelow(const QString &path, bool foldersOnly)
{
    const std::lock_guard guard(entriesLock);
    QStringList names;
    const QString prefix = path + QLatin1Char('/');
    // With "a/b", "a/b/c" and "a/d" below "a", the first gives "b", the second gives "b" again and
    // jumps to "a/b0", which lands on "a/d".
    auto at = entries.lower_bound(prefix);
    while (at != entries.end() && at->first < pastBelow(path)) {
        const QStringView below = QStringView(at->first).sliced(prefix.size());
        const qsizetype slash = below.indexOf(QLatin1Char('/'));
        if (slash < 0) {
            if (!foldersOnly || !at->second)
                names << below.toString();
            ++at;
            continue;
        }
        // An entry deeper down names its folder too, even one that is gone,
        // so that a removal that left something below is seen. What else
        // lies below that folder is passed over at once.
        const QString name = below.first(slash).toString();
        // For folders only, the folder's own entry has to vouch for it, so one that is merely
        // implied is left out.
        if (!foldersOnly)
            names << name;
        at = entries.lower_bound(pastBelow(prefix + name));
    }
    // Map order is not name order: "b-c" comes before "b/x", so an implied "b" would follow "b-c".
    // A folder with its own entry and something below it was named twice.
    names.sort();
    names.removeDuplicates();
    return names;
}

QStringList MemoryFiles::foldersIn(const QString &path)
{
    return namesBelow(path, true);
}

QStringList MemoryFiles::namesIn(const QString &path)
{
    return namesBelow(path, false);
}

QString MemoryFiles::removeTree(const QString &path)
{
    const std::lock_guard guard(entriesLock);
    const auto found = entries.find(path);
    if (found == entries.end())
        return {};
    entries.erase(found);
    // Not a range from `path` on: "a-b" sorts between "a" and "a/b".
    entries.erase(entries.lower_bound(path + QLatin1Char('/')), entries.lower_bound(pastBelow(path)));
    return {};
}

bool MemoryFiles::flush(const QString &, QString &)
{
    return true;
}

std::unique_ptr<FolderLock> MemoryFiles::lockFolder(const QString &path, const std::function<void()> &waiting,
                                                    QString &problem)
{
    {
        // Let go before the wait below: the folder's holder needs entriesLock to finish its work,
        // and would otherwise never release the folder.
        const std::lock_guard guard(entriesLock);
        if (!isFolder(path)) {
            problem = QStringLiteral("cannot open %1: %2")
                          .arg(path, QString::fromLocal8Bit(std::strerror(entries.count(path) ? ENOTDIR : ENOENT)));
            return nullptr;
        }
    }
    // Tried first so that `waiting` is called only when the lock was not free at once.
    if (!folderLock.try_lock()) {
        waiting();
        folderLock.lock();
    }
    return std::make_unique<MemoryLock>(folderLock);
}

QByteArray MemoryFiles::takePacked()
{
    const std::lock_guard guard(entriesLock);
    QByteArray packed;
    {
        QDataStream out(&packed, QIODevice::WriteOnly);
        out << quint64(entries.size());
        // The flag tells an empty file from a folder, as both write an empty array. unpack reads
        // the same three fields in this order.
        for (const auto &[path, entry] : entries)
            out << path << bool(entry) << entry.value_or(QByteArray());
    }
    entries.clear();
    return packed;
}

void MemoryFiles::unpack(const QByteArray &packed)
{
    const std::lock_guard guard(entriesLock);
    entries.clear();
    QDataStream in(packed);
    quint64 count = 0;
    in >> count;
    for (quint64 entry = 0; entry < count; ++entry) {
        QString path;
        bool isFile = false;
        QByteArray bytes;
        in >> path >> isFile >> bytes;
        entries.emplace(std::move(path), isFile ? Entry(std::move(bytes)) : Entry());
    }
}
