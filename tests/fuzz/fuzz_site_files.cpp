// Any bytes as a location file, melded and published as a site: publish
// must write it, count every group, and switch to it from the site of the
// input before, which every input publishes into again (one SITE a
// process): after each publish the site holds the new version and the one
// before, and no other. The site is written into memory: on a file system
// making and removing its files and folders cost more than all the rest.
// The page's own reader is JavaScript, too slow to start for every input:
// with GEOFOLD_KEEP_SITES=FOLDER set, the inputs (the seeds, or what a fuzz
// run found, given as files) are published on the disk into FOLDER/site,
// and each keeps what its publish served as FOLDER/<n>/site (hard links,
// which outlive the version's removal) beside expected.json, the groups'
// titles and counts; read_sites.js reads each through the page's
// site_files.js and holds it against them. The page's own scripts and Leaflet do not depend on the
// input, and that reader is the source tree's: the site carries only the
// start page, from a page folder made once a process, so that each input
// pays for its data files alone.

#include "files/memory_files.h"
#include "files/removed_tree.h"
#include "melded_input.h"
#include "process_folder.h"
#include "publish/publish_site.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include <dirent.h>

namespace {

void require(bool condition)
{
    if (!condition)
        std::abort();
}

struct Folders {
    Folders()
    {
        base = processFolder(QStringLiteral("geofold-fuzz-site"));
        require(!base.isEmpty() && QDir().mkpath(base + QStringLiteral("/photos/trip")));
        keep = qEnvironmentVariable("GEOFOLD_KEEP_SITES");
        files = keep.isEmpty() ? &inMemory : &diskFiles();
        // Kept sites start afresh: an earlier run's would hold other versions.
        site = (keep.isEmpty() ? base : keep) + QStringLiteral("/site");
        require(removeTree(site).isEmpty() && files->makeFolders(site));
        const PageSource installed = findPageSource();
        page.page = base + QStringLiteral("/page");
        require(!installed.page.isEmpty() && QDir().mkpath(page.page)
                && QFile::copy(installed.page + QStringLiteral("/site.html"), page.page + QStringLiteral("/site.html")));
    }
    ~Folders() { removeTree(base); }
    QString base;
    QString keep;
    QString site;
    MemoryFiles inMemory;
    // The site in memory between inputs, packed into one allocation, so
    // that each input frees as much as it allocates, or libFuzzer would
    // look for a leak after every input.
    QByteArray carried;
    FileStore *files = nullptr; // where the site is published
    PageSource page;
    int kept = 0;
    QString lastVersion; // the version the input before switched to
};

Folders &folders()
{
    static Folders made;
    return made;
}

// The names under SITE/data. On the disk read without Qt's listing, which
// stats each entry and under AddressSanitizer cost more than publishing a
// small site; files there too would be a version or a stray.
std::vector<std::string> versionsOf(Folders &made)
{
    const QString data = made.site + QStringLiteral("/data");
    std::vector<std::string> names;
    if (made.files == &made.inMemory) {
        for (const QString &name : made.inMemory.namesIn(data))
            names.push_back(name.toStdString());
    } else {
        DIR *folder = ::opendir(QFile::encodeName(data).constData());
        require(folder != nullptr);
        while (const dirent *entry = ::readdir(folder))
            if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
                names.emplace_back(entry->d_name);
        ::closedir(folder);
    }
    std::sort(names.begin(), names.end());
    return names;
}

// What the site serves now, kept as `kept`: its own files and the current
// version, hard linked, so that removing the version later keeps them.
void keepSite(const QString &site, const QString &version, const QString &kept)
{
    namespace fs = std::filesystem;
    const fs::path from(site.toStdString());
    const fs::path to(kept.toStdString());
    const auto linked = fs::copy_options::recursive | fs::copy_options::create_hard_links;
    fs::create_directories(to / "data");
    for (const fs::directory_entry &entry : fs::directory_iterator(from))
        if (entry.path().filename() != "data")
            fs::copy(entry.path(), to / entry.path().filename(), linked);
    fs::copy(from / version.toStdString(), to / version.toStdString(), linked);
}

void writeExpected(const QString &kept, const PlaceGroups &groups, const PublishSummary &summary)
{
    QJsonArray leads;
    for (std::size_t group = 0; group < groups.groupCount(); ++group) {
        QJsonArray members;
        for (const PlaceNumber member : groups.group(group))
            members.append(groups.places[member].record().title);
        leads.append(QJsonObject{{QStringLiteral("title"), groups.lead(group).record().title},
                                 {QStringLiteral("members"), members}});
    }
    const QJsonObject expected{{QStringLiteral("groups"), leads},
                               {QStringLiteral("onTheMap"), qint64(summary.groups)},
                               {QStringLiteral("places"), qint64(summary.places)}};
    QFile file(kept + QStringLiteral("/expected.json"));
    require(file.open(QIODevice::WriteOnly) && file.write(QJsonDocument(expected).toJson()) > 0);
}

}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    Folders &made = folders();
    const bool inMemory = made.files == &made.inMemory;
    if (inMemory && !made.carried.isNull())
        made.inMemory.unpack(std::exchange(made.carried, {}));
    PlaceGroups groups = meldedInput(data, size);

    const PublishSetting setting{.directory = made.base + QStringLiteral("/photos"),
                                 .site = made.site,
                                 .threads = 1,
                                 .thumbnails = false,
                                 .onlineTiles = false,
                                 .page = made.page,
                                 .files = made.files};
    PublishSummary summary;
    QString problem;
    require(publishSite(groups, setting, [](const QString &) {}, summary, problem));
    require(summary.groups + summary.leftOut == groups.groupCount());
    require(summary.places <= groups.places.size());
    require(summary.notRemoved.isEmpty());
    // The new version and the one before, no other: a site.js that named
    // another version would make the next input's publish keep that one.
    std::vector<std::string> expected{summary.version.mid(5).toStdString()};
    if (!made.lastVersion.isEmpty())
        expected.push_back(made.lastVersion.mid(5).toStdString());
    std::sort(expected.begin(), expected.end());
    require(versionsOf(made) == expected);
    made.lastVersion = summary.version;
    if (!made.keep.isEmpty()) {
        const QString kept = QStringLiteral("%1/%2").arg(made.keep).arg(made.kept++);
        require(removeTree(kept).isEmpty());
        keepSite(made.site, summary.version, kept + QStringLiteral("/site"));
        writeExpected(kept, groups, summary);
    }
    if (inMemory)
        made.carried = made.inMemory.takePacked();
    return 0;
}
