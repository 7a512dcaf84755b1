#include "publish/publish_site.h"

#include "parallel/ordered_fill.h"
#include "parallel/range_work.h"
#include "parallel/thread_heaps.h"
#include "publish/cluster_levels.h"
#include "publish/data_file.h"
#include "publish/date_files.h"
#include "publish/day_summaries.h"
#include "publish/label_files.h"
#include "publish/level_files.h"
#include "publish/page_files.h"
#include "publish/region_tree.h"
#include "publish/search_files.h"
#include "publish/site_folder.h"
#include "publish/site_thumbnails.h"
#include "publish/tile_files.h"
#include "script/escaping.h"
#include "script/link_address.h"

#include <QDir>
#include <QFileInfo>
#include <QScopeGuard>
#include <QElapsedTimer>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <exception>
#include <optional>
#include <span>
#include <thread>
#include <utility>

namespace {

constexpr int closestZoom = 19;
constexpr double clusterRadiusPixels = 60;
constexpr std::size_t groupsOfARegionLeaf = 1000;
constexpr std::size_t leftOutTitlesNamed = 3;
// Below this many groups or items, a piece of work that could run beside
// the clustering runs at once on the calling thread: starting a thread for
// it costs more than it would overlap.
constexpr std::size_t itemsWorthAThread = 512;

// Runs `work` on `thread`, or at once when it is small; its exception, if
// any, is kept in `failure` either way, for the caller to raise when it joins.
template <typename Work>
void startBeside(bool small, std::thread &thread, std::exception_ptr &failure, Work work)
{
    auto guarded = [&failure, work = std::move(work)] {
        try {
            work();
        } catch (...) {
            failure = std::current_exception();
        }
    };
    if (small)
        guarded();
    else
        thread = std::thread(std::move(guarded));
}

// The address every link of the site begins with, without its last "/".
QString linkBase(const PublishSetting &setting)
{
    if (!setting.baseUrl.isEmpty()) {
        QString base = setting.baseUrl;
        while (base.endsWith(QLatin1Char('/')))
            base.chop(1);
        return base;
    }
    const QString relative = QDir(setting.site).relativeFilePath(setting.directory);
    if (relative.isEmpty() || relative == QLatin1String("."))
        return QStringLiteral(".");
    // "./" before a first name such as "javascript:x", which would read as a scheme.
    return relative.startsWith(QLatin1String("..")) ? percentEncodedPath(relative)
                                                    : QStringLiteral("./") + percentEncodedPath(relative);
}

struct MapPins {
    std::vector<GroupPin> pins;
    // By group number.
    std::vector<std::uint8_t> shown;
    std::vector<ClusterItem> onMap;
    std::vector<std::size_t> leftOut;
};

MapPins collectPins(const PlaceGroups &groups, unsigned threads)
{
    MapPins collected;
    collected.pins.resize(groups.groupCount());
    std::vector<std::uint8_t> &shown = collected.shown;
    shown.resize(groups.groupCount());
    forEachRange(groups.groupCount(), threads, 16384, [&](std::size_t begin, std::size_t end) {
        for (std::size_t group = begin; group < end; ++group) {
            const StoredPlace &lead = groups.lead(group);
            GroupPin &pin = collected.pins[group];
            pin = {coordinateTextNumber(lead.latitude()), coordinateTextNumber(lead.longitude())};
            shown[group] = isOnTheMap(pin.latitude, pin.longitude);
        }
    });
    const auto onMap = std::size_t(std::count(shown.begin(), shown.end(), std::uint8_t(1)));
    collected.onMap.reserve(onMap);
    collected.leftOut.reserve(groups.groupCount() - onMap);
    for (std::size_t group = 0; group < groups.groupCount(); ++group) {
        const GroupPin &pin = collected.pins[group];
        if (shown[group])
            collected.onMap.push_back({projected(pin.latitude, pin.longitude), 1, std::uint32_t(group), 0});
        else
            collected.leftOut.push_back(group);
    }
    return collected;
}

// What site.js says of the groups on the map, found before they are
// clustered, which takes them.
struct OnTheMap {
    std::size_t groups = 0;
    // South, west, north, east of their pins; none without groups.
    std::optional<std::array<double, 4>> bounds;
    std::vector<std::pair<int, std::size_t>> years;
};

OnTheMap onTheMap(const MapPins &pins, const GroupDays &days)
{
    OnTheMap found{pins.onMap.size(), std::nullopt, yearCounts(days, pins.onMap)};
    if (pins.onMap.empty())
        return found;
    double south = 90, west = 180, north = -90, east = -180;
    for (const ClusterItem &item : pins.onMap) {
        const GroupPin &pin = pins.pins[item.firstGroup];
        south = std::min(south, pin.latitude);
        north = std::max(north, pin.latitude);
        west = std::min(west, pin.longitude);
        east = std::max(east, pin.longitude);
    }
    found.bounds = {south, west, north, east};
    return found;
}

QByteArray siteScript(const QString &version, const PageSource &page, bool onlineTiles, const PlaceGroups &groups,
                      const MapPins &pins, const OnTheMap &onMap, int lastZoom, const RegionTree &regions)
{
    QByteArray bytes = "geofoldSite({\n\"format\":2,\n\"version\":";
    appendStringLiteral(bytes, version + QLatin1Char('/'));
    bytes += ",\n\"page\":'page/',\n\"leaflet\":";
    bytes += page.leaflet.isEmpty() ? "null" : "'leaflet/'";
    bytes += ",\n\"onlineTiles\":";
    bytes += onlineTiles ? "true" : "false";
    bytes += ",\n\"groups\":";
    appendNumber(bytes, (long long)onMap.groups);
    bytes += ",\n\"places\":";
    appendNumber(bytes, (long long)groups.members.size());
    bytes += ",\n\"allGroups\":";
    appendNumber(bytes, (long long)groups.groupCount());
    bytes += ",\n\"leftOut\":{\"count\":";
    appendNumber(bytes, (long long)pins.leftOut.size());
    bytes += ",\"titles\":[";
    for (std::size_t named = 0; named < std::min(pins.leftOut.size(), leftOutTitlesNamed); ++named) {
        if (named > 0)
            bytes += ',';
        appendStringLiteral(bytes, groups.lead(pins.leftOut[named]).title());
    }
    bytes += "]},\n\"bounds\":";
    if (!onMap.bounds) {
        bytes += "null";
    } else {
        const auto [south, west, north, east] = *onMap.bounds;
        bytes += "[[";
        appendNumber(bytes, south);
        bytes += ',';
        appendNumber(bytes, west);
        bytes += "],[";
        appendNumber(bytes, north);
        bytes += ',';
        appendNumber(bytes, east);
        bytes += "]]";
    }
    bytes += ",\n\"closestZoom\":";
    appendNumber(bytes, (long long)closestZoom);
    bytes += ",\n\"lastZoom\":";
    appendNumber(bytes, (long long)lastZoom);
    bytes += ",\n\"regionOffset\":";
    appendNumber(bytes, (long long)RegionTree::offset);
    bytes += ",\n\"regions\":'" + regions.encoded() + "'";
    bytes += ",\n\"radius\":";
    appendNumber(bytes, (long long)clusterRadiusPixels);
    bytes += ",\n\"labelsPerFile\":";
    appendNumber(bytes, (long long)labelsPerFile);
    bytes += ",\n\"searchKeyLength\":";
    appendNumber(bytes, (long long)searchKeyLength);
    bytes += ",\n\"years\":[";
    const auto &years = onMap.years;
    for (std::size_t year = 0; year < years.size(); ++year) {
        bytes += year == 0 ? "[" : ",[";
        appendNumber(bytes, (long long)years[year].first);
        bytes += ',';
        appendNumber(bytes, (long long)years[year].second);
        bytes += ']';
    }
    bytes += ']';
    bytes += "\n});\n";
    return bytes;
}

// Writes the tiles and dates of every zoom as the clustering makes them,
// closest first. A level is written once the next coarser one is made: only
// then is it known which of its lone groups stand alone from it on. Its
// files are written on a thread of its own while the clustering goes on
// (a small level's at once), and the next level's dates are made from its
// own meanwhile. The last zoom
// with tiles is the first at which every group stands alone, or the closest.
class LevelWriter {
public:
    struct Setting {
        LevelFileSetting files;
        TileSetting tiles;
        DateFileSetting dates;
        std::span<const GroupPin> pins;
    };

    // `groups`: the items below the closest zoom.
    LevelWriter(const Setting &setting, std::vector<std::uint8_t> &aloneZooms, std::span<const ClusterItem> groups)
        : setting(setting)
        , aloneZooms(aloneZooms)
        , pendingDays(LevelDays::ofGroups(groups))
    {
    }

    ~LevelWriter()
    {
        if (daysMaker.joinable())
            daysMaker.join();
        if (writer.joinable())
            writer.join();
    }

    void take(ClusterLevel level)
    {
        // The writer reads the alone zooms that this level changes.
        waitForWriter();
        waitForDays();
        // Each item's groups are its own, so the threads write apart.
        std::atomic<bool> everyGroupAlone{true};
        forEachRange(level.items.size(), setting.files.threads, 16384, [&](std::size_t begin, std::size_t end) {
            bool alone = true;
            for (std::size_t item = begin; item < end; ++item) {
                if (level.items[item].count == 1)
                    aloneZooms[level.items[item].firstGroup] = std::uint8_t(level.zoom);
                else
                    alone = false;
            }
            if (!alone)
                everyGroupAlone.store(false, std::memory_order_relaxed);
        });
        if (everyGroupAlone.load())
            lastZoom = level.zoom;
        writingDays = std::move(pendingDays);
        startWriter();
        pendingDays = LevelDays::framed(level, setting.files.threads);
        startDaysMaker(std::move(level.takenInto));
        keepPending(std::move(level));
    }

    // False, with the reason, when a file could not be written.
    bool finish(QString &reason)
    {
        waitForWriter();
        waitForDays();
        writingDays = std::move(pendingDays);
        startWriter();
        waitForWriter();
        reason = problem;
        return problem.isEmpty();
    }

    int lastZoom = closestZoom;

private:
    // Until the next level is made, a level's single groups are kept as
    // their numbers (but at the closest zoom, whose members are found by
    // item): a group's item is the same at every zoom at which it stands
    // alone, made again from its pin when it is written.
    void keepPending(ClusterLevel level)
    {
        pendingSingles = {};
        if (level.memberEnds.empty()) {
            const ClusterItems &items = level.items;
            ClusterItems clusters;
            // A run's clusters lie after those of the runs before it: as
            // many as their items less their singles.
            fillInOrder(
                items.size(), setting.files.threads, 16384,
                [&](std::size_t begin, std::size_t end) {
                    return std::size_t(std::count_if(items.begin() + std::ptrdiff_t(begin),
                                                     items.begin() + std::ptrdiff_t(end),
                                                     [](const ClusterItem &item) { return item.count == 1; }));
                },
                [&](std::size_t singles) {
                    clusters.resize(items.size() - singles);
                    pendingSingles.resize(singles);
                },
                [&](std::size_t begin, std::size_t end, std::size_t single) {
                    std::size_t cluster = begin - single;
                    for (std::size_t item = begin; item < end; ++item) {
                        if (items[item].count == 1)
                            pendingSingles[single++] = items[item].firstGroup;
                        else
                            clusters[cluster++] = items[item];
                    }
                });
            level.items = std::move(clusters);
        }
        pending = std::move(level);
    }

    ClusterItem singleItem(std::uint32_t group) const
    {
        const GroupPin &pin = setting.pins[group];
        const GroupPictures *pictures = setting.tiles.pictures;
        return {projected(pin.latitude, pin.longitude), 1, group, std::uint8_t(closestZoom + 1),
                pictures ? pictures->rankOf[group] : 0};
    }

    void startWriter()
    {
        if (!pending || !problem.isEmpty())
            return;
        writing = std::move(*pending);
        pending.reset();
        writingSingles = std::exchange(pendingSingles, {});
        // The singles are at most as many as those kept.
        const bool small = writing.items.size() + writingSingles.size() < itemsWorthAThread;
        startBeside(small, writer, failure, [this] {
            addAloneSingles();
            const LevelDates dates(writing, writingDays);
            const LevelFileKind kinds[] = {
                {QStringLiteral("tiles"),
                 [&](const Region &region, std::span<const std::uint32_t> items) {
                     return tileFileBytes(writing, region, items, setting.tiles);
                 }},
                {QStringLiteral("dates"),
                 [&](const Region &region, std::span<const std::uint32_t> items) {
                     return dateFileBytes(writing, region, items, dates, setting.dates);
                 }},
            };
            writeLevelFiles(writing, setting.files, kinds, problem);
        });
    }

    // The dates of the pending level's clusters are made on a thread of
    // their own (a small level's at once) while the next level is
    // clustered: they need only the items that took the level below, and
    // the dates of that level, which the writer only reads.
    void startDaysMaker(std::vector<std::uint32_t> takenInto)
    {
        const bool small = takenInto.size() < itemsWorthAThread;
        startBeside(small, daysMaker, daysFailure, [this, takenInto = std::move(takenInto)] {
            pendingDays.addClusterDates(takenInto, writingDays, setting.dates.days, setting.pins,
                                        setting.files.threads);
        });
    }

    void waitForDays()
    {
        if (daysMaker.joinable())
            daysMaker.join();
        if (daysFailure)
            std::rethrow_exception(std::exchange(daysFailure, nullptr));
    }

    // Only the clusters and the groups alone from this zoom are written.
    // The groups follow the clusters: the files list each kind in its own
    // order, which this keeps. Their items are made on several threads, each
    // a run of the singles in order, placed after the runs before it.
    void addAloneSingles()
    {
        const std::vector<std::uint32_t> singles = std::exchange(writingSingles, {});
        const auto aloneHere = [&](std::uint32_t group) { return aloneZooms[group] == writing.zoom; };
        const std::size_t runs = rangeCount(singles.size(), setting.files.threads, 16384);
        const auto runOf = [&](std::size_t run) {
            return std::span(singles).subspan(rangeBoundary(singles.size(), runs, run),
                                              rangeBoundary(singles.size(), runs, run + 1)
                                                  - rangeBoundary(singles.size(), runs, run));
        };
        std::vector<std::size_t> runStarts(runs + 1, 0);
        runParts(runs, [&](std::size_t run) {
            const auto groups = runOf(run);
            runStarts[run + 1] = std::size_t(std::count_if(groups.begin(), groups.end(), aloneHere));
        });
        for (std::size_t run = 0; run < runs; ++run)
            runStarts[run + 1] += runStarts[run];
        const std::size_t clusters = writing.items.size();
        writing.items.resize(clusters + runStarts[runs]);
        runParts(runs, [&](std::size_t run) {
            std::size_t at = clusters + runStarts[run];
            for (const std::uint32_t group : runOf(run)) {
                if (aloneHere(group))
                    writing.items[at++] = singleItem(group);
            }
        });
    }

    void waitForWriter()
    {
        if (writer.joinable())
            writer.join();
        if (failure)
            std::rethrow_exception(std::exchange(failure, nullptr));
        writing = {};
        // The level's files were made on many threads, whose heaps keep
        // what they freed, as the clustering's do.
        returnFreedHeapMemory();
    }

    const Setting &setting;
    std::vector<std::uint8_t> &aloneZooms;
    std::optional<ClusterLevel> pending;
    std::vector<std::uint32_t> pendingSingles;
    std::vector<std::uint32_t> writingSingles;
    // The dates of the pending level, and of the one being written.
    LevelDays pendingDays;
    LevelDays writingDays;
    ClusterLevel writing;
    std::thread writer;
    std::exception_ptr failure;
    std::thread daysMaker;
    std::exception_ptr daysFailure;
    QString problem;
};

}

bool publishSite(const PlaceGroups &groups, const PublishSetting &setting, const PublishProgress &progress,
                 PublishSummary &summary, QString &problem)
{
    const PageSource page = setting.page ? *setting.page : findPageSource();
    if (page.page.isEmpty()) {
        problem = QStringLiteral("the map page is not installed (share/geofold/map beside the program)");
        return false;
    }
    FileStore &files = setting.files ? *setting.files : diskFiles();
    SiteLock lock;
    if (!lock.take(
            files, setting.site, [&] { progress(QStringLiteral("waiting for another publish into this site to end")); },
            problem))
        return false;
    // Read under the lock: the version another publish just switched to.
    const QString previous = currentVersionName(files, setting.site);
    const QString version = newVersionName(files, setting.site);
    const QString versionFolder = setting.site + QLatin1Char('/') + version;
    // The labels are written on a thread of their own while the clusters and
    // the search index are made (a small site's at once): they need nothing
    // of each other.
    std::thread labelWriter;
    const auto joinedAtLast = qScopeGuard([&] {
        if (labelWriter.joinable())
            labelWriter.join();
    });
    const auto failed = [&](const QString &reason) {
        if (labelWriter.joinable())
            labelWriter.join();
        files.removeTree(versionFolder);
        problem = reason;
        return false;
    };
    if (!files.makeFolders(versionFolder))
        return failed(QStringLiteral("cannot make the folder ") + versionFolder);

    SiteThumbnails thumbnails;
    if (setting.thumbnails) {
        QElapsedTimer sinceStart;
        sinceStart.start();
        const auto told = [&](std::size_t done, std::size_t all) {
            const double seconds = std::max(sinceStart.elapsed(), qint64(1)) / 1000.0;
            progress(QStringLiteral("making thumbnails, %1 of %2 pictures, %3 a second")
                         .arg(done)
                         .arg(all)
                         .arg(qRound(double(done) / seconds)));
        };
        if (!makeSiteThumbnails(files, groups, setting.directory, setting.site, versionFolder, setting.threads, told,
                                thumbnails, problem))
            return failed(problem);
    }

    progress(QStringLiteral("writing the labels"));
    const MarkerScriptOptions links{.absoluteLinks = false, .fileUrlPrefix = false, .threads = setting.threads,
                                    .relativeBase = linkBase(setting)};
    bool labelsWritten = false;
    QString labelProblem;
    std::exception_ptr labelFailure;
    const bool smallSite = groups.groupCount() < itemsWorthAThread;
    startBeside(smallSite, labelWriter, labelFailure, [&] {
        labelsWritten = writeLabelFiles(files, versionFolder, groups, links,
                                        setting.thumbnails ? &thumbnails.labels : nullptr, labelProblem);
    });

    MapPins pins = collectPins(groups, setting.threads);
    GroupPictures pictures;
    if (setting.thumbnails) {
        pictures = newestPictures(groups, thumbnails.ofPlace, std::move(thumbnails.names), setting.threads);
        thumbnails.ofPlace = {};
        for (ClusterItem &item : pins.onMap)
            item.newest = pictures.rankOf[item.firstGroup];
    }
    const RegionTree regions = [&] {
        std::vector<MapPosition> positions(pins.onMap.size());
        std::transform(pins.onMap.begin(), pins.onMap.end(), positions.begin(),
                       [](const ClusterItem &item) { return item.position; });
        return RegionTree(positions, groupsOfARegionLeaf, closestZoom - RegionTree::offset, setting.threads);
    }();
    std::vector<std::uint8_t> aloneZooms(groups.groupCount(), std::uint8_t(closestZoom + 1));
    // The search's keys and hits need no alone zoom: they are found while
    // the groups are clustered, and written after.
    const SearchSetting search{files, versionFolder, QFileInfo(setting.directory).fileName(), pins.pins, aloneZooms,
                               pins.shown, setting.threads};
    SearchIndex searchIndex(groups, search);
    std::exception_ptr searchFailure;
    std::thread searchFinder;
    startBeside(smallSite, searchFinder, searchFailure, [&] { searchIndex.findKeys(); });
    const auto searchFound = qScopeGuard([&] {
        if (searchFinder.joinable())
            searchFinder.join();
    });
    const GroupDays days = groupDaysOf(groups, setting.threads);
    const LevelWriter::Setting levelSetting{
        {files, versionFolder, regions, aloneZooms, setting.threads},
        {groups, pins.pins, closestZoom, setting.thumbnails ? &pictures : nullptr},
        {days, closestZoom},
        pins.pins};
    LevelWriter tiles(levelSetting, aloneZooms, pins.onMap);
    const OnTheMap onMap = onTheMap(pins, days);
    clusterEveryZoom(std::exchange(pins.onMap, {}), {closestZoom, clusterRadiusPixels, setting.threads}, [&](ClusterLevel level) {
        progress(QStringLiteral("clustering zoom %1").arg(level.zoom));
        tiles.take(std::move(level));
    });
    QString tileProblem;
    if (!tiles.finish(tileProblem))
        return failed(tileProblem);

    progress(QStringLiteral("writing the search index"));
    if (searchFinder.joinable())
        searchFinder.join();
    if (searchFailure)
        std::rethrow_exception(searchFailure);
    if (!searchIndex.write(problem))
        return failed(problem);

    if (labelWriter.joinable())
        labelWriter.join();
    if (labelFailure)
        std::rethrow_exception(labelFailure);
    if (!labelsWritten)
        return failed(labelProblem);

    progress(QStringLiteral("copying the page"));
    if (!copyPage(files, page, versionFolder, problem))
        return failed(problem);
    const QByteArray startPage = sitePage(page);
    progress(QStringLiteral("switching to the new site"));
    if (!switchSite(files, setting.site, startPage,
                    siteScript(version, page, setting.onlineTiles, groups, pins, onMap, tiles.lastZoom, regions),
                    problem))
        return failed(problem);

    summary.groups = onMap.groups;
    summary.places = groups.members.size();
    summary.leftOut = pins.leftOut.size();
    summary.lastZoom = tiles.lastZoom;
    summary.version = version;
    summary.withoutStartPage = startPage.isEmpty();
    summary.withoutLeaflet = page.leaflet.isEmpty();
    summary.missingBasemap = missingBasemap(page);
    QStringList kept{version};
    if (!previous.isEmpty())
        kept << previous;
    summary.notRemoved = removeOtherVersions(files, setting.site, kept);
    if (setting.thumbnails) {
        // The site is switched: a manifest that cannot be written only
        // means that the next publish looks at every picture again.
        finishSiteThumbnails(files, thumbnails, setting.site,
                             previous.isEmpty() ? QString() : setting.site + QLatin1Char('/') + previous,
                             summary.thumbnailsUnfinished);
        summary.thumbnailsMade = thumbnails.run.made;
        summary.thumbnailsKept = thumbnails.run.kept;
        summary.thumbnailsRemoved = thumbnails.removed;
        summary.thumbnailSkips = thumbnails.skippedLines;
        summary.thumbnailsSkipped = thumbnails.skipped;
    }
    return true;
}
