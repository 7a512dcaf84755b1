#include "places/folder_pictures.h"

#include "pictures/picture_metadata.h"

#include <QStringDecoder>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

namespace {

bool isRegularFile(int folderFd, const dirent &entry)
{
    if (entry.d_type == DT_REG)
        return true;
    if (entry.d_type != DT_LNK && entry.d_type != DT_UNKNOWN)
        return false;
    struct stat status;
    return ::fstatat(folderFd, entry.d_name, &status, 0) == 0 && S_ISREG(status.st_mode);
}

bool isPictureEntry(const char *name)
{
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString decoded = utf8.decode(QByteArrayView(name));
    return !utf8.hasError() && isPictureFileName(decoded);
}

}

std::vector<QByteArray> picturesInFolder(int folderFd)
{
    std::vector<QByteArray> names;
    // A descriptor of its own: the walk's keeps its place in the listing.
    const int fd = ::openat(folderFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return names;
    DIR *folder = ::fdopendir(fd);
    if (folder == nullptr) {
        ::close(fd);
        return names;
    }
    while (const dirent *entry = ::readdir(folder)) {
        if (entry->d_name[0] != '.' && isPictureEntry(entry->d_name) && isRegularFile(fd, *entry))
            names.emplace_back(entry->d_name);
    }
    ::closedir(folder);
    std::sort(names.begin(), names.end());
    return names;
}
