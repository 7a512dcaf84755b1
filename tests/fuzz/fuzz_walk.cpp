// The whole of geofold on a tree of folders: a small tree made once a
// process in memory (/dev/shm), of which each input rewrites only what it
// names: a folder's location files and folders' names. geofold itself runs
// on it (runMain: the walk, the melding and locs.js written and replaced),
// and locs.js must be, byte for byte, what the plain reference makes of
// the same bytes read in memory, the folders taken in walk order.
//
// The first byte picks the settings and whether geofold may use one
// processor or two; then, until the input ends, each step
// is a byte that picks a folder and what to do with it, a byte that gives
// the length of what follows, and that many bytes: a location file's new
// content, or the folder's new name.

#include "driver/run_main.h"
#include "grouping/date_order.h"
#include "grouping/meld.h"
#include "records/location_file_reader.h"
#include "process_folder.h"
#include "support/reference_marker_script.h"

#include <QDir>
#include <QFile>
#include <QString>
#include <QStringDecoder>

#include <fcntl.h>
#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <vector>

namespace {

void require(bool condition)
{
    if (!condition)
        std::abort();
}

// The tree: the scan root and five folders below it, some with pictures
// (empty files: only their names count), the deepest two levels down.
struct Folder {
    int parent; // -1 for the root
    QByteArray name;
    QByteArray defaultImage; // the first picture of its name order, if any
    std::vector<QByteArray> pictures;
};

const std::array<Folder, 6> treeFolders{{
    {-1, "", "", {}},
    {0, "a", "a.jpg", {"a.jpg"}},
    {0, "b", "B.jpeg", {"z.png", "B.jpeg"}},
    {2, "c", "", {}},
    {2, "d", "d.JPG", {"d.JPG"}},
    {0, "e", "", {}},
}};

// A folder holds at most these two location files, read in this order.
const std::array<QByteArray, 2> locationFileNames{"Location.Info", "location.info"};

struct Threshold {
    const char *argument;
    double km;
};
const Threshold thresholds[] = {{"-d=2", 2.0}, {"-d=0", 0.0}, {"-d=0.5", 0.5}, {"-d=50", 50.0}, {"-d=100000", 1e5}};

class Tree {
public:
    Tree()
    {
        base = QFile::encodeName(processFolder(QStringLiteral("geofold-fuzz-walk")));
        require(!base.isEmpty());
        rootPath = base + "/tree";
        require(::mkdir(rootPath.constData(), 0700) == 0);
        for (std::size_t slot = 0; slot < treeFolders.size(); ++slot) {
            const Folder &folder = treeFolders[slot];
            if (folder.parent >= 0)
                require(::mkdirat(fds[std::size_t(folder.parent)], folder.name.constData(), 0700) == 0);
            fds[slot] = folder.parent < 0 ? ::open(rootPath.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)
                                          : ::openat(fds[std::size_t(folder.parent)], folder.name.constData(),
                                                     O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            require(fds[slot] >= 0);
            names[slot] = folder.name;
            for (const QByteArray &picture : folder.pictures)
                writeAt(fds[slot], picture, {});
        }
        // Beside the tree: where renamed folders wait on their way back.
        const QByteArray parking = base + "/parking";
        require(::mkdir(parking.constData(), 0700) == 0);
        parkingFd = ::open(parking.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        require(parkingFd >= 0);
        // geofold writes locs.js into the folder it runs in.
        const QByteArray output = base + "/out";
        require(::mkdir(output.constData(), 0700) == 0 && ::chdir(output.constData()) == 0);
    }

    // Back to the tree as made: the last input's files gone, its names undone.
    void restore()
    {
        for (std::size_t slot = 0; slot < treeFolders.size(); ++slot) {
            for (std::size_t file = 0; file < locationFileNames.size(); ++file) {
                if (contents[slot][file]) {
                    require(::unlinkat(fds[slot], locationFileNames[file].constData(), 0) == 0);
                    contents[slot][file].reset();
                }
            }
        }
        // By way of the parking folder: renamed back one after another in
        // place, a folder could take the name another still held, and an
        // empty one would be replaced by it.
        for (std::size_t slot = 1; slot < treeFolders.size(); ++slot) {
            if (names[slot] != treeFolders[slot].name) {
                const int parentFd = fds[std::size_t(treeFolders[slot].parent)];
                require(::renameat(parentFd, names[slot].constData(), parkingFd, QByteArray::number(slot).constData())
                        == 0);
            }
        }
        for (std::size_t slot = 1; slot < treeFolders.size(); ++slot) {
            if (names[slot] != treeFolders[slot].name) {
                const int parentFd = fds[std::size_t(treeFolders[slot].parent)];
                require(::renameat(parkingFd, QByteArray::number(slot).constData(), parentFd,
                                   treeFolders[slot].name.constData())
                        == 0);
                names[slot] = treeFolders[slot].name;
            }
        }
    }

    // Not where a subfolder was renamed to the file's name.
    void writeLocationFile(std::size_t slot, std::size_t file, QByteArrayView bytes)
    {
        if (hasSubfolderNamed(slot, locationFileNames[file]))
            return;
        writeAt(fds[slot], locationFileNames[file], bytes);
        contents[slot][file] = bytes.toByteArray();
    }

    // A name the folder can take beside its siblings; anything else is left.
    void rename(std::size_t slot, QByteArrayView name)
    {
        if (slot == 0 || name.isEmpty() || name == "." || name == ".." || name.contains('/') || name.contains('\0'))
            return;
        const int parent = treeFolders[slot].parent;
        if (hasSubfolderNamed(std::size_t(parent), name))
            return;
        // Its parent's files: a folder named as one of them could not be made.
        for (const QByteArray &picture : treeFolders[std::size_t(parent)].pictures) {
            if (picture == name)
                return;
        }
        for (std::size_t file = 0; file < locationFileNames.size(); ++file) {
            if (contents[std::size_t(parent)][file] && locationFileNames[file] == name)
                return;
        }
        const int parentFd = fds[std::size_t(parent)];
        const QByteArray newName = name.toByteArray();
        require(::renameat(parentFd, names[slot].constData(), parentFd, newName.constData()) == 0);
        names[slot] = newName;
    }

    // What the walk should read, in its order: below each folder its
    // location files, then its subfolders by their names case folded (then
    // as they are), none hidden, none whose name is not UTF-8.
    void appendReference(PlaceList &places, bool absoluteLinks) const
    {
        appendFolder(places, 0, QFile::decodeName(rootPath), QString(), absoluteLinks);
    }

    const QByteArray &root() const { return rootPath; }

    ~Tree()
    {
        for (const int fd : fds)
            ::close(fd);
        QDir(QFile::decodeName(base)).removeRecursively();
    }

private:
    static void writeAt(int folderFd, const QByteArray &name, QByteArrayView bytes)
    {
        const int fd = ::openat(folderFd, name.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        require(fd >= 0);
        require(bytes.isEmpty() || ::write(fd, bytes.data(), std::size_t(bytes.size())) == bytes.size());
        ::close(fd);
    }

    void appendFolder(PlaceList &places, std::size_t slot, const QString &path, const QString &relative,
                      bool absoluteLinks) const
    {
        const QString link = absoluteLinks ? path : relative;
        const QString defaultImage = QString::fromUtf8(treeFolders[slot].defaultImage);
        for (std::size_t file = 0; file < locationFileNames.size(); ++file) {
            if (contents[slot][file])
                places.appendBlock(readLocationBytes(*contents[slot][file], link, defaultImage, LineChecks::Off,
                                                     fds[slot])
                                       .places);
        }
        struct Subfolder {
            QString folded;
            QString name;
            std::size_t slot;
        };
        std::vector<Subfolder> subfolders;
        for (std::size_t child = 1; child < treeFolders.size(); ++child) {
            if (treeFolders[child].parent != int(slot) || names[child].startsWith('.') || !names[child].isValidUtf8())
                continue;
            // Decoded keeping a byte order mark at the start, as the name has it.
            const QString name = QStringDecoder(QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom)(names[child]);
            subfolders.push_back({name.toLower(), name, child});
        }
        std::sort(subfolders.begin(), subfolders.end(), [](const Subfolder &x, const Subfolder &y) {
            const int folded = x.folded.compare(y.folded);
            return folded != 0 ? folded < 0 : x.name < y.name;
        });
        for (const Subfolder &subfolder : subfolders)
            appendFolder(places, subfolder.slot, path + u'/' + subfolder.name,
                         relative.isEmpty() ? subfolder.name : relative + u'/' + subfolder.name, absoluteLinks);
    }

    QByteArray base;
    QByteArray rootPath;
    // Whether a folder below `slot` bears `name` now.
    bool hasSubfolderNamed(std::size_t slot, QByteArrayView name) const
    {
        for (std::size_t other = 1; other < treeFolders.size(); ++other) {
            if (std::size_t(treeFolders[other].parent) == slot && names[other] == name)
                return true;
        }
        return false;
    }

    int parkingFd = -1;
    std::array<int, treeFolders.size()> fds{};
    std::array<QByteArray, treeFolders.size()> names;
    std::array<std::array<std::optional<QByteArray>, locationFileNames.size()>, treeFolders.size()> contents;
};

// The processors geofold may use, as many as the input asks of those the
// process was given, at most two: its threaded paths run with two, and it
// starts no thread a processor of the machine for a tree of six folders.
class Processors {
public:
    Processors()
    {
        CPU_ZERO(&given);
        require(::sched_getaffinity(0, sizeof given, &given) == 0);
    }

    void use(int count)
    {
        if (count == inUse)
            return;
        cpu_set_t chosen;
        CPU_ZERO(&chosen);
        // From the one it runs on, so that targets run at once start apart.
        const int first = std::max(::sched_getcpu(), 0);
        int taken = 0;
        for (int step = 0; step < CPU_SETSIZE && taken < count; ++step) {
            const int cpu = (first + step) % CPU_SETSIZE;
            if (CPU_ISSET(cpu, &given)) {
                CPU_SET(cpu, &chosen);
                ++taken;
            }
        }
        require(::sched_setaffinity(0, sizeof chosen, &chosen) == 0);
        inUse = count;
    }

private:
    cpu_set_t given;
    int inUse = 0;
};

Tree &theTree()
{
    static Tree made;
    return made;
}

QByteArray fileBytes(const char *name)
{
    const int fd = ::open(name, O_RDONLY | O_CLOEXEC);
    require(fd >= 0);
    QByteArray bytes;
    char block[4096];
    ssize_t got;
    while ((got = ::read(fd, block, sizeof block)) > 0)
        bytes.append(block, got);
    require(got == 0);
    ::close(fd);
    return bytes;
}

}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    Tree &tree = theTree();
    const Threshold &threshold = thresholds[data[0] % std::size(thresholds)];
    const bool relativeLinks = (data[0] & 0x20) != 0;
    const bool noFileUrlPrefix = (data[0] & 0x10) != 0;
    static Processors processors;
    processors.use((data[0] & 0x40) != 0 ? 2 : 1);
    for (size_t at = 1; at + 2 <= size;) {
        const std::size_t slot = data[at] % treeFolders.size();
        const unsigned step = (data[at] / treeFolders.size()) % 4;
        const size_t length = std::min<size_t>(data[at + 1], size - at - 2);
        const QByteArrayView bytes(reinterpret_cast<const char *>(data + at + 2), qsizetype(length));
        at += 2 + length;
        if (step == 2)
            tree.rename(slot, bytes);
        else
            tree.writeLocationFile(slot, step == 1 ? 0 : 1, bytes);
    }

    std::vector<const char *> arguments{"geofold", tree.root().constData(), "-q", threshold.argument};
    if (relativeLinks)
        arguments.push_back("-r");
    if (noFileUrlPrefix)
        arguments.push_back("-w");
    require(runMain(int(arguments.size()), arguments.data()) == 0);
    releaseLastRun();

    PlaceList places;
    tree.appendReference(places, !relativeLinks);
    PlaceGroups groups = singlePlaceGroups(std::move(places));
    meldGroups(groups, threshold.km);
    sortMembersByDate(groups);
    const MarkerScriptOptions options{.absoluteLinks = !relativeLinks, .fileUrlPrefix = !noFileUrlPrefix};
    require(fileBytes("locs.js") == buildMarkerScript(groups, options).toUtf8());
    // Undone before the next input, within this one: what an input
    // allocates it also frees, so libFuzzer need not run it again for a leak.
    tree.restore();
    return 0;
}
