#include "files/replaced_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace {

QString systemError(int errorNumber)
{
    return QString::fromLocal8Bit(std::strerror(errorNumber));
}

// The file a path names once its links are followed; the path itself
// where it names nothing yet.
QByteArray resolvedPath(const QByteArray &path)
{
    char resolved[PATH_MAX];
    return ::realpath(path.constData(), resolved) != nullptr ? QByteArray(resolved) : path;
}

bool retryOnInterrupt(int result)
{
    return result < 0 && errno == EINTR;
}

FileIdentity identityOf(const struct stat &status)
{
    return {status.st_dev, status.st_ino, status.st_size, status.st_mtim, true};
}

}

bool FileIdentity::operator==(const FileIdentity &other) const
{
    if (exists != other.exists)
        return false;
    return !exists
           || (device == other.device && inode == other.inode && size == other.size
               && modified.tv_sec == other.modified.tv_sec && modified.tv_nsec == other.modified.tv_nsec);
}

FileIdentity fileIdentity(const QString &path)
{
    struct stat status {};
    if (::stat(QFile::encodeName(path).constData(), &status) != 0)
        return {};
    return identityOf(status);
}

FileIdentity openFileIdentity(int descriptor)
{
    struct stat status {};
    if (::fstat(descriptor, &status) != 0)
        return {};
    return identityOf(status);
}

ReplacedFile::ReplacedFile(const QString &path)
{
    const QByteArray target = resolvedPath(QFile::encodeName(path));
    const qsizetype slash = target.lastIndexOf('/');
    folderPath = slash < 0 ? QByteArray(".") : slash == 0 ? QByteArray("/") : target.left(slash);
    name = slash < 0 ? target : target.mid(slash + 1);
    waitingName = '.' + name + ".geofold-new";
}

ReplacedFile::~ReplacedFile()
{
    cancel();
}

bool ReplacedFile::fail(int errorNumber)
{
    error = systemError(errorNumber);
    cancel();
    return false;
}

bool ReplacedFile::open(const std::optional<FileIdentity> &expected)
{
    folder = ::open(folderPath.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // A folder we may write but not read takes no lock: its writers then
    // go without turns, as any other program's do.
    const bool lockable = folder >= 0;
    if (!lockable && errno == EACCES)
        folder = ::open(folderPath.constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0)
        return fail(errno);
    // Released by the system when a killed holder ends, so it never outlives a run.
    int locked = 0;
    do
        locked = lockable ? ::flock(folder, LOCK_EX) : 0;
    while (retryOnInterrupt(locked));
    if (locked != 0)
        return fail(errno);

    struct stat status {};
    if (::fstatat(folder, name.constData(), &status, 0) == 0)
        previous = status;
    else if (errno != ENOENT)
        return fail(errno);
    // Nothing to write for a name that no file could take.
    if (previous && S_ISDIR(previous->st_mode))
        return fail(EISDIR);
    if (expected && !(*expected == (previous ? identityOf(*previous) : FileIdentity{}))) {
        changed = true;
        error = QStringLiteral("changed since it was read");
        cancel();
        return false;
    }
    // Whoever left the waiting name held the lock we hold now, so it is gone.
    if (::unlinkat(folder, waitingName.constData(), 0) != 0 && errno != ENOENT)
        return fail(errno);

    const mode_t mode = previous ? previous->st_mode & 07777 : 0666;
    if (!openNewFile(mode))
        return fail(errno);
    // The mask cut the bits of a file made anew, as for any new file; a
    // replaced one keeps its own.
    if (previous && ::fchmod(descriptor, mode) != 0)
        return fail(errno);
    giveOwnership();
    if (!output.open(descriptor, QIODevice::WriteOnly, QFileDevice::DontCloseHandle)) {
        error = output.errorString();
        cancel();
        return false;
    }
    return true;
}

// Nameless until complete where the file system allows it, so that a run
// killed while writing leaves nothing; else under the waiting name.
bool ReplacedFile::openNewFile(mode_t mode)
{
    descriptor = ::openat(folder, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, mode);
    if (descriptor >= 0 || (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL))
        return descriptor >= 0;
    descriptor = ::openat(folder, waitingName.constData(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC | O_NOCTTY, mode);
    waitingNameMade = descriptor >= 0;
    return waitingNameMade;
}

// The replaced file's owner and group; a new file, made by root in
// someone else's folder, that folder's. Left as made where not allowed.
void ReplacedFile::giveOwnership()
{
    struct stat made {};
    if (::fstat(descriptor, &made) != 0)
        return;
    struct stat owner {};
    if (previous)
        owner = *previous;
    else if (::geteuid() != 0 || ::fstat(folder, &owner) != 0)
        return;
    if (owner.st_uid != made.st_uid || owner.st_gid != made.st_gid) {
        // An ordinary user may give a file away to none but their own groups.
        if (::fchown(descriptor, owner.st_uid, owner.st_gid) != 0 && ::fchown(descriptor, -1, owner.st_gid) != 0)
            return;
        // Giving a file away drops its set-id bits.
        if (previous)
            ::fchmod(descriptor, previous->st_mode & 07777);
    }
}

bool ReplacedFile::commit()
{
    if (descriptor < 0) {
        if (error.isEmpty())
            error = QStringLiteral("not open");
        return false;
    }
    if (!output.flush()) {
        error = output.errorString();
        cancel();
        return false;
    }
    output.close();
    if (::fdatasync(descriptor) != 0)
        return fail(errno);
    if (!waitingNameMade) {
        const QByteArray self = "/proc/self/fd/" + QByteArray::number(descriptor);
        if (::linkat(AT_FDCWD, self.constData(), folder, waitingName.constData(), AT_SYMLINK_FOLLOW) != 0
            && ::linkat(descriptor, "", folder, waitingName.constData(), AT_EMPTY_PATH) != 0)
            return fail(errno);
        waitingNameMade = true;
    }
    if (::renameat(folder, waitingName.constData(), folder, name.constData()) != 0)
        return fail(errno);
    waitingNameMade = false;
    close();
    return true;
}

void ReplacedFile::cancel()
{
    if (output.isOpen())
        output.close();
    if (waitingNameMade)
        ::unlinkat(folder, waitingName.constData(), 0);
    waitingNameMade = false;
    close();
}

void ReplacedFile::close()
{
    if (descriptor >= 0)
        ::close(descriptor);
    descriptor = -1;
    // Closing the folder ends the lock.
    if (folder >= 0)
        ::close(folder);
    folder = -1;
}

bool replaceFileWith(const QString &path, const QByteArray &bytes, QString &error,
                     const std::optional<FileIdentity> &expected, bool *changedSinceRead)
{
    ReplacedFile file(path);
    const bool written = file.open(expected) && file.device().write(bytes) == bytes.size() && file.commit();
    if (!written)
        error = file.errorString().isEmpty() ? file.device().errorString() : file.errorString();
    if (changedSinceRead != nullptr)
        *changedSinceRead = file.changedSinceRead();
    return written;
}
