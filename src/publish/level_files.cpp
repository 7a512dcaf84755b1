/*
 * Turns one clustered level into its region files. The items to write are picked, given their
 * region's key on several threads and sorted, so that the items of a region form one run. Each run
 * then becomes one file per kind, written in parallel. The folders are made before that, as the
 * writing threads count on them.
 */
#include "publish/level_files.h"

#include "parallel/parallel_sort.h"
#include "publish/data_file.h"
#include "publish/file_bytes.h"
#include "publish/work_queue.h"

namespace {

struct InRegion {
    std::uint64_t region;
    std::uint32_t item;
};

}

void putLevelFileHead(FileBytes &bytes, const char *call, int zoom, const Region &region)
{
    bytes.put(call);
    bytes.put("({\"z\":");
    bytes.number((long long)zoom);
    bytes.put(",\"r\":");
    bytes.number((long long)region.zoom);
    bytes.put(",\"x\":");
    bytes.number((long long)region.x);
    bytes.put(",\"y\":");
    bytes.number((long long)region.y);
    bytes.put(",\n\"clusters\":[");
}

bool writeLevelFiles(const ClusterLevel &level, const LevelFileSetting &setting, std::span<const LevelFileKind> kinds,
                     QString &problem)
{
    const int zoom = level.zoom;
    std::vector<InRegion> byRegion;
    for (std::size_t item = 0; item < level.items.size(); ++item) {
        // A cluster is written at its own level, a single group just at the zoom its alone zoom
        // names: with 12 there, it goes into the files of zoom 12 and not again into those of 13.
        if (level.items[item].count > 1 || setting.aloneZooms[level.items[item].firstGroup] == zoom)
            byRegion.push_back({0, std::uint32_t(item)});
    }
    // Leaving before the folders are made keeps a zoom with nothing to write from getting empty
    // ones.
    if (byRegion.empty())
        return true;
    std::vector<QString> folders;
    for (const LevelFileKind &kind : kinds) {
        folders.push_back(setting.versionFolder + QLatin1Char('/') + kind.folder + QLatin1Char('/')
                          + QString::number(zoom));
        if (!setting.files.makeFolders(folders.back())) {
            problem = QStringLiteral("cannot make the folder ") + folders.back();
            return false;
        }
    }
    forEachRange(byRegion.size(), setting.threads, 16384, [&](std::size_t begin, std::size_t end) {
        for (std::size_t place = begin; place < end; ++place)
            byRegion[place].region = setting.regions.regionAt(level.items[byRegion[place].item].position, zoom).key();
    });
    // The item number breaks ties, so a file lists its items in the level's order however many
    // threads sort.
    parallelSort(
        std::span(byRegion),
        [](const InRegion &a, const InRegion &b) { return a.region != b.region ? a.region < b.region : a.item < b.item; },
        setting.threads, 16384);
    // Regions 5, 5, 9 give the starts 0 and 2; with the end 3 added below, file 0 takes places 0
    // and 1, file 1 takes place 2.
    std::vector<std::uint32_t> items(byRegion.size());
    std::vector<std::size_t> fileStarts;
    for (std::size_t place = 0; place < byRegion.size(); ++place) {
        items[place] = byRegion[place].item;
        if (place == 0 || byRegion[place].region != byRegion[place - 1].region)
            fileStarts.push_back(place);
    }
    byRegion = {};
    const std::size_t fileCount = fileStarts.size();
    // The end of the last run, added after the files are counted, lets file + 1 be read for the
    // last file too.
    fileStarts.push_back(items.size());

    FirstProblem failure;
    forEachItem(fileCount, setting.threads, [&](std::size_t file) {
        const std::span<const std::uint32_t> inFile =
            std::span(items).subspan(fileStarts[file], fileStarts[file + 1] - fileStarts[file]);
        // A run has at least one item and all of its items share a region, so the first one names
        // it.
        const Region region = setting.regions.regionAt(level.items[inFile.front()].position, zoom);
        const QString name = QStringLiteral("/%1-%2-%3.js").arg(region.zoom).arg(region.x).arg(region.y);
        for (std::size_t kind = 0; kind < kinds.size(); ++kind) {
            // One failure stops the other threads before their next file. Files already written
            // stay, for the caller to remove with the version folder.
            if (failure.known())
                return;
            QString fileProblem;
            if (!setting.files.writeNewFile(folders[kind] + name, kinds[kind].bytesOf(region, inFile), fileProblem))
                failure.set(fileProblem);
        }
    });
    if (failure.known()) {
        problem = failure.text();
        return false;
    }
    return true;
}
