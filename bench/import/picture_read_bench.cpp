// Reads every picture of a tree one of two ways, over the same walk:
// "metadata" reads its position with the pictures stage, "first-64k" reads
// its first 64 KiB and nothing else, the floor of any reader that opens
// each picture. Prints what it read, for bench/import/run to check.
// Usage: picture_read_bench metadata|first-64k TREE

#include "pictures/picture_metadata.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

struct Counts {
    long pictures = 0;
    long geotagged = 0;
    long long bytes = 0;
};

void readFirst64k(int folderFd, const char *name, Counts &counts)
{
    static char buffer[64 * 1024];
    const int fd = ::openat(folderFd, name, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return;
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    ::close(fd);
    if (got > 0)
        counts.bytes += got;
}

void walk(int folderFd, bool metadata, Counts &counts)
{
    DIR *folder = ::fdopendir(folderFd);
    if (folder == nullptr) {
        ::close(folderFd);
        return;
    }
    std::vector<std::string> subfolders;
    while (const dirent *entry = ::readdir(folder)) {
        if (entry->d_name[0] == '.')
            continue;
        if (entry->d_type == DT_DIR) {
            subfolders.emplace_back(entry->d_name);
            continue;
        }
        if (!isMetadataPictureName(QString::fromUtf8(entry->d_name)))
            continue;
        ++counts.pictures;
        if (!metadata)
            readFirst64k(::dirfd(folder), entry->d_name, counts);
        else if (readPictureMetadataAt(::dirfd(folder), QByteArray(entry->d_name)).hasPosition())
            ++counts.geotagged;
    }
    for (const std::string &name : subfolders) {
        const int fd = ::openat(::dirfd(folder), name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd >= 0)
            walk(fd, metadata, counts);
    }
    ::closedir(folder);
}

}

int main(int argc, char **argv)
{
    if (argc != 3 || (std::strcmp(argv[1], "metadata") != 0 && std::strcmp(argv[1], "first-64k") != 0)) {
        std::fprintf(stderr, "usage: picture_read_bench metadata|first-64k TREE\n");
        return 2;
    }
    const int root = ::open(argv[2], O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (root < 0) {
        std::perror(argv[2]);
        return 1;
    }
    Counts counts;
    const bool metadata = std::strcmp(argv[1], "metadata") == 0;
    walk(root, metadata, counts);
    if (metadata)
        std::printf("%ld pictures, %ld geotagged\n", counts.pictures, counts.geotagged);
    else
        std::printf("%ld pictures, %lld bytes\n", counts.pictures, counts.bytes);
    return 0;
}
