/*
 * Builds and clears folder chains through descriptors: each step names one entry relative to an
 * already open folder, so path length limits apply to the root alone. makeDeepChain walks down
 * with one descriptor at a time and writes the file at the bottom. removeDeepChain opens the
 * chain's top, has emptyFolder clear what lies below it, and then removes the top itself from its
 * parent.
 */
#include "deep_chain.h"

#include <QFile>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <vector>

bool makeDeepChain(const QString &root, int levels, const QByteArray &name, const QByteArray &fileName,
                   const QByteArray &content)
{
    int folder = ::open(QFile::encodeName(root).constData(), O_RDONLY | O_DIRECTORY);
    // A failed openat leaves -1 in `folder`, which ends the loop and is caught right after it.
    // Existing folders are reused, and with zero levels the file lands in `root` itself.
    for (int level = 0; folder >= 0 && level < levels; ++level) {
        if (::mkdirat(folder, name.constData(), 0755) != 0 && errno != EEXIST) {
            ::close(folder);
            return false;
        }
        const int child = ::openat(folder, name.constData(), O_RDONLY | O_DIRECTORY);
        ::close(folder);
        folder = child;
    }
    if (folder < 0)
        return false;
    const int file = ::openat(folder, fileName.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // A short write counts as failure, and nothing is written when the open failed.
    const bool written = file >= 0 && ::write(file, content.constData(), size_t(content.size())) == content.size();
    if (file >= 0)
        ::close(file);
    ::close(folder);
    return written;
}

namespace {

// Empties the folder open at `folder`, depth first, without ever building
// a full path; an explicit stack keeps deep chains off the call stack.
bool emptyFolder(int top)
{
    std::vector<int> stack{top};
    while (!stack.empty()) {
        const int folder = stack.back();
        DIR *listing = ::fdopendir(::dup(folder));
        if (listing == nullptr)
            return false;
        // The duplicate shares its read position with earlier listings.
        ::rewinddir(listing);
        bool descended = false;
        while (dirent *entry = ::readdir(listing)) {
            if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0)
                continue;
            // Files and links go at the first call and empty folders at the second; what resists
            // both is taken for a folder with content.
            if (::unlinkat(folder, entry->d_name, 0) == 0)
                continue;
            if (::unlinkat(folder, entry->d_name, AT_REMOVEDIR) == 0)
                continue;
            // O_NOFOLLOW keeps the walk from leaving the tree through a link.
            const int child = ::openat(folder, entry->d_name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW);
            if (child < 0) {
                ::closedir(listing);
                return false;
            }
            stack.push_back(child);
            descended = true;
            // The parent stays on the stack and is listed afresh once the child is empty; the
            // child then goes by the AT_REMOVEDIR call above.
            break;
        }
        ::closedir(listing);
        if (!descended) {
            // The bottom descriptor belongs to the caller, which closes it.
            if (stack.size() > 1)
                ::close(folder);
            stack.pop_back();
        }
    }
    return true;
}

}

bool removeDeepChain(const QString &root, const QByteArray &name)
{
    const int folder = ::open(QFile::encodeName(root).constData(), O_RDONLY | O_DIRECTORY);
    if (folder < 0)
        return false;
    const int chain = ::openat(folder, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW);
    const bool emptied = chain >= 0 && emptyFolder(chain);
    if (chain >= 0)
        ::close(chain);
    const bool removed = emptied && ::unlinkat(folder, name.constData(), AT_REMOVEDIR) == 0;
    ::close(folder);
    return removed;
}
