/*
 * Removes a tree depth first, naming each entry relative to its parent's open descriptor.
 * removeFolder opens a folder, removeListed walks its listing, and removeEntry unlinks an entry or
 * goes back to removeFolder. One Removal passes through the whole descent and keeps the first
 * failure while the work goes on.
 */
#include "files/removed_tree.h"

#include <QFile>

#include <cerrno>
#include <cstring>

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

namespace {

// One removal: the first entry that stayed, and why.
struct Removal {
    QString problem;

    // The default is evaluated at the call, so this has to follow the failed system call before
    // anything else can change errno.
    void failed(const QByteArray &folder, const char *name, int error = errno)
    {
        if (!problem.isEmpty() || error == ENOENT)
            return;
        const QByteArray path = folder.isEmpty() ? QByteArray(name) : folder + '/' + name;
        problem = QStringLiteral("cannot remove %1: %2").arg(QFile::decodeName(path), QString::fromLocal8Bit(std::strerror(error)));
    }
};

void removeEntry(int parent, const QByteArray &parentPath, const char *name, unsigned char type, Removal &removal);

// One pass over a folder's listing; whether it removed anything.
bool removeListed(DIR *listing, const QByteArray &path, Removal &removal)
{
    bool removed = false;
    for (;;) {
        // readdir returns null both at the end and on an error, and only errno tells them apart;
        // the removals in between may have left it set.
        errno = 0;
        const dirent *entry = ::readdir(listing);
        if (entry == nullptr) {
            if (errno != 0)
                removal.failed(QByteArray(), path.constData());
            return removed;
        }
        const char *name = entry->d_name;
        if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0)
            continue;
        removeEntry(::dirfd(listing), path, name, entry->d_type, removal);
        // Set for an entry that was tried, even if it stayed.
        removed = true;
    }
}

void removeFolder(int parent, const QByteArray &parentPath, const char *name, Removal &removal)
{
    const int folder = ::openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (folder < 0) {
        // A link (ELOOP) or no folder after all: removed as it is.
        if (errno == ELOOP || errno == ENOTDIR) {
            if (::unlinkat(parent, name, 0) != 0)
                removal.failed(parentPath, name);
        } else {
            removal.failed(parentPath, name);
        }
        return;
    }
    // On success the listing owns the descriptor, and closedir closes both; only a failure leaves
    // it to be closed by hand.
    DIR *listing = ::fdopendir(folder);
    if (listing == nullptr) {
        removal.failed(parentPath, name);
        ::close(folder);
        return;
    }
    const QByteArray path = parentPath.isEmpty() ? QByteArray(name) : parentPath + '/' + name;
    removeListed(listing, path, removal);
    // Hands back errno as a value, so that later calls cannot overwrite it before it is compared
    // and reported.
    const auto removeItself = [&] { return ::unlinkat(parent, name, AT_REMOVEDIR) == 0 ? 0 : errno; };
    int error = removeItself();
    // A file system may leave out of one listing an entry its removals
    // moved: one more pass over what is left.
    if ((error == ENOTEMPTY || error == EEXIST) && removal.problem.isEmpty()) {
        ::rewinddir(listing);
        if (removeListed(listing, path, removal))
            error = removeItself();
    }
    // When an entry below stayed, this is ENOTEMPTY, but failed() keeps the earlier and more
    // telling reason.
    if (error != 0)
        removal.failed(parentPath, name, error);
    ::closedir(listing);
}

void removeEntry(int parent, const QByteArray &parentPath, const char *name, unsigned char type, Removal &removal)
{
    // Some file systems list no type; removeFolder then finds out by opening, and unlinks what is
    // no folder.
    if (type == DT_DIR || type == DT_UNKNOWN)
        removeFolder(parent, parentPath, name, removal);
    else if (::unlinkat(parent, name, 0) != 0)
        removal.failed(parentPath, name);
}

}

QString removeTree(const QString &path)
{
    Removal removal;
    // With no parent path, the name is the whole path, and a relative one starts at the working
    // directory.
    removeFolder(AT_FDCWD, QByteArray(), QFile::encodeName(path).constData(), removal);
    return removal.problem;
}
