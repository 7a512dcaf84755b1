// Makes the import benchmark's tree: PICTURES copies of a tagged template
// JPEG in folders of PER_FOLDER, each copy with its own GPS position and
// date, patched into the template's bytes in place of the sentinel values
// that bench/import/run tagged it with (latitude 11/1 22/1 3333/100 N,
// longitude 44/1 55/1 6666/100 E, taken 2001:02:03 04:05:06). Folders lie
// far apart; the pictures of one folder within about a kilometre. A
// template without the GPS sentinels gives pictures without GPS. With
// STEP, picture i is taken STEP seconds after picture i - 1, the first at
// the sentinel's time, as a camera on a trip that a track follows.
// Usage: make_picture_tree TEMPLATE ROOT PICTURES [PER_FOLDER [STEP]]

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <iterator>
#include <string>

namespace {

struct Dms {
    uint32_t degrees, minutes, hundredthSeconds;
};

bool bigEndian = false;

std::string rationals(const Dms &value)
{
    const uint32_t words[] = {value.degrees, 1, value.minutes, 1, value.hundredthSeconds, 100};
    std::string bytes;
    for (const uint32_t word : words)
        for (int i = 0; i < 4; ++i)
            bytes += char(bigEndian ? word >> (24 - 8 * i) : word >> (8 * i));
    return bytes;
}

// Where the sentinel is, or npos when `optional` and it is not there.
size_t findOnce(const std::string &haystack, const std::string &needle, const char *what, bool optional = false)
{
    const size_t at = haystack.find(needle);
    if (optional && at == std::string::npos)
        return at;
    if (at == std::string::npos || haystack.find(needle, at + 1) != std::string::npos) {
        std::fprintf(stderr, "make_picture_tree: the template holds the sentinel %s not exactly once\n", what);
        std::exit(1);
    }
    return at;
}

bool writeFile(int folderFd, const std::string &name, const std::string &bytes)
{
    const int fd = ::openat(folderFd, name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    const bool written = ::write(fd, bytes.data(), bytes.size()) == ssize_t(bytes.size());
    return ::close(fd) == 0 && written;
}

}

int main(int argc, char **argv)
{
    if (argc < 4) {
        std::fprintf(stderr, "usage: make_picture_tree TEMPLATE ROOT PICTURES [PER_FOLDER]\n");
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    std::string picture((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const size_t tiff = picture.find(std::string("Exif\0\0", 6));
    if (tiff == std::string::npos) {
        std::fprintf(stderr, "make_picture_tree: %s has no EXIF block\n", argv[1]);
        return 1;
    }
    bigEndian = picture.compare(tiff + 6, 2, "MM") == 0;
    const size_t latitudeAt = findOnce(picture, rationals({11, 22, 3333}), "latitude", true);
    const size_t longitudeAt = findOnce(picture, rationals({44, 55, 6666}), "longitude", latitudeAt == std::string::npos);
    const size_t dateAt = findOnce(picture, "2001:02:03 04:05:06", "date");

    const long pictures = std::atol(argv[3]);
    const long perFolder = argc > 4 ? std::atol(argv[4]) : 50;
    const long step = argc > 5 ? std::atol(argv[5]) : 0;
    constexpr std::time_t sentinelTime = 981173106; // 2001-02-03 04:05:06 UTC
    if (::mkdir(argv[2], 0755) != 0 && errno != EEXIST) {
        std::perror(argv[2]);
        return 1;
    }
    const int rootFd = ::open(argv[2], O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    int folderFd = -1;
    for (long i = 0; i < pictures; ++i) {
        const long folder = i / perFolder;
        if (i % perFolder == 0) {
            if (folderFd >= 0)
                ::close(folderFd);
            const std::string name = "album-" + std::to_string(folder);
            if (::mkdirat(rootFd, name.c_str(), 0755) != 0
                || (folderFd = ::openat(rootFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) < 0) {
                std::perror(name.c_str());
                return 1;
            }
        }
        const long within = i % perFolder;
        if (latitudeAt != std::string::npos) {
            picture.replace(latitudeAt, 24, rationals({uint32_t(1 + folder % 80), uint32_t(folder / 80 % 60),
                                                       uint32_t(within * 53 % 3000)}));
            picture.replace(longitudeAt, 24, rationals({uint32_t(folder * 7 % 179), uint32_t(folder % 60),
                                                        uint32_t(within * 31 % 3000)}));
        }
        char date[32];
        if (step > 0) {
            const std::time_t taken = sentinelTime + std::time_t(i) * step;
            std::tm parts;
            gmtime_r(&taken, &parts);
            std::strftime(date, sizeof date, "%Y:%m:%d %H:%M:%S", &parts);
        } else {
            std::snprintf(date, sizeof date, "%04ld:%02ld:%02ld 12:%02ld:%02ld", 2000 + folder % 20, 1 + folder % 12,
                          1 + folder % 28, within / 60 % 60, within % 60);
        }
        picture.replace(dateAt, 19, date);
        char name[32];
        std::snprintf(name, sizeof name, "IMG_%05ld.jpg", within);
        if (!writeFile(folderFd, name, picture)) {
            std::perror(name);
            return 1;
        }
    }
    return 0;
}
