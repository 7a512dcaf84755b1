#pragma once
// The picture targets' file: one file in a folder in memory (tmpfs, where
// the system has one), rewritten for every input and reached by its names
// as the programs reach pictures, through the folder or by path: no path
// through /proc, which costs a lookup of its own for every name tried.
// Removed when the process ends.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

class PictureScratch {
public:
    // The file under `name`, and the same file under each of `alsoAs`.
    explicit PictureScratch(const std::string &name, const std::vector<std::string> &alsoAs = {})
    {
        const char *base = ::access("/dev/shm", W_OK) == 0 ? "/dev/shm" : std::getenv("TMPDIR");
        std::string pattern = std::string(base != nullptr ? base : "/tmp") + "/fuzz-picture.XXXXXX";
        require(::mkdtemp(pattern.data()) != nullptr);
        folder = pattern;
        folderFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        require(folderFd >= 0);
        names.push_back(name);
        fd = ::openat(folderFd, name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        require(fd >= 0);
        for (const std::string &other : alsoAs) {
            require(::linkat(folderFd, name.c_str(), folderFd, other.c_str(), 0) == 0);
            names.push_back(other);
        }
    }
    ~PictureScratch()
    {
        for (const std::string &name : names)
            ::unlinkat(folderFd, name.c_str(), 0);
        ::close(fd);
        ::close(folderFd);
        ::rmdir(folder.c_str());
    }
    PictureScratch(const PictureScratch &) = delete;
    PictureScratch &operator=(const PictureScratch &) = delete;

    // Written over the last input and then cut to size: cut to nothing
    // first, the memory file gave back its pages and took them again.
    void write(const uint8_t *data, size_t size) const
    {
        require(size == 0 || ::pwrite(fd, data, size, 0) == ssize_t(size));
        require(::ftruncate(fd, off_t(size)) == 0);
    }
    std::string path(const std::string &name) const { return folder + "/" + name; }

    int folderFd = -1;

private:
    static void require(bool condition)
    {
        if (!condition)
            std::abort();
    }

    std::string folder;
    std::vector<std::string> names;
    int fd = -1;
};
