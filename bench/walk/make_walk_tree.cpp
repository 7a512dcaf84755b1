// Makes the benchmark's photo tree: `top` folders of `perTop` folders each
// (folders = top * (1 + perTop)), every folder holding `filesPerFolder`
// files, mostly pictures, some other files, and in one folder of four a
// location.info among them.
// Usage: make_walk_tree ROOT [folders] [files]

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

const char *const otherEndings[] = {".txt", ".xmp", ".mov", ".gif"};
const char *const pictureEndings[] = {".jpg", ".JPG", ".jpeg", ".png", ".PNG"};

// Empty content skips the write and leaves an empty file. A short write counts as failure, and
// close comes first in the return so that the descriptor is released either way.
bool makeFile(int folderFd, const std::string &name, const std::string &content)
{
    const int fd = ::openat(folderFd, name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    const bool written = content.empty() || ::write(fd, content.data(), content.size()) == ssize_t(content.size());
    return ::close(fd) == 0 && written;
}

// A location.info counts towards `files`, so its folder gets one numbered file fewer and every
// folder ends with the same total.
bool fillFolder(int folderFd, long folderNumber, long files)
{
    const bool hasLocation = folderNumber % 4 == 0;
    long made = 0;
    if (hasLocation) {
        // Places tens of kilometres apart: the melding keeps every one.
        const double latitude = -80.0 + double(folderNumber % 1600) * 0.1;
        // Only every fourth number gets here, so latitude climbs in steps of 0.4 degrees, about 44
        // km, before longitude moves on by one: folder 1604 lies at -79.6, -169.
        const double longitude = -170.0 + double(folderNumber / 1600);
        char line[128];
        std::snprintf(line, sizeof line, "Place %ld;2009.06.%02ld;%.4f,%.4f\n", folderNumber, 1 + folderNumber % 28,
                      latitude, longitude);
        if (!makeFile(folderFd, "location.info", line))
            return false;
        ++made;
    }
    for (long i = 0; made < files; ++i, ++made) {
        std::string name = "IMG_" + std::to_string(10000 + i);
        // Every tenth file is no picture: i = 9 takes .txt, i = 19 .xmp. The rest cycle through
        // the picture endings, upper case included.
        name += i % 10 == 9 ? otherEndings[(i / 10) % 4] : pictureEndings[i % 5];
        if (!makeFile(folderFd, name, std::string()))
            return false;
    }
    return true;
}

// Returns a descriptor that the caller must close, or -1. A folder that already exists is a
// failure too, so ROOT must not hold an earlier tree.
int makeFolder(int parentFd, const std::string &name)
{
    if (::mkdirat(parentFd, name.c_str(), 0755) != 0)
        return -1;
    return ::openat(parentFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

}

int main(int argc, char **argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "Usage: make_walk_tree ROOT [folders] [files]\n");
        return 2;
    }
    const long folders = argc > 2 ? std::atol(argv[2]) : 20000;
    const long files = argc > 3 ? std::atol(argv[3]) : 1000000;
    const long top = 100;
    // Less one because the top folder counts itself: 20000 / 100 - 1 = 199, and 100 * (1 + 199) =
    // 20000. Division rounds down, so 250 folders become 200.
    const long perTop = folders / top - 1;
    const long filesPerFolder = files / folders;
    if (perTop < 0 || filesPerFolder < 1) {
        std::fprintf(stderr, "make_walk_tree: too few folders or files\n");
        return 2;
    }
    const int rootFd = ::open(argv[1], O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (rootFd < 0) {
        std::perror(argv[1]);
        return 1;
    }
    // Runs on through both levels, which gives each location.info its own place.
    long folderNumber = 0;
    for (long year = 0; year < top; ++year) {
        const int yearFd = makeFolder(rootFd, "year-" + std::to_string(1950 + year));
        bool made = yearFd >= 0 && fillFolder(yearFd, folderNumber++, filesPerFolder);
        for (long event = 0; made && event < perTop; ++event) {
            const int eventFd = makeFolder(yearFd, "Event " + std::to_string(event));
            made = eventFd >= 0 && fillFolder(eventFd, folderNumber++, filesPerFolder);
            if (eventFd >= 0)
                ::close(eventFd);
        }
        if (yearFd >= 0)
            ::close(yearFd);
        if (!made) {
            std::perror("make_walk_tree");
            return 1;
        }
    }
    ::close(rootFd);
    return 0;
}
