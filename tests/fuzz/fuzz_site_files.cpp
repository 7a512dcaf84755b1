// Any bytes as a location file, melded and published as a site: publish
// must write it (into a folder made once a process in /dev/shm), and count
// every group. The page's own reader is JavaScript, too slow to start for
// every input: with GEOFOLD_KEEP_SITES=FOLDER set, every input run (the
// seeds, or what a fuzz run found, given as files) keeps its site there as
// FOLDER/<n>/ beside expected.json, the groups' titles and counts, and
// read_sites.js reads each through the page's site_files.js and holds it
// against them. The page's own scripts and Leaflet do not depend on the
// input, and that reader is the source tree's: the site carries only the
// start page, from a page folder made once a process, so that each input
// pays for its data files alone.

#include "melded_input.h"
#include "process_folder.h"
#include "publish/publish_site.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include <ftw.h>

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
        const PageSource installed = findPageSource();
        page.page = base + QStringLiteral("/page");
        require(!installed.page.isEmpty() && QDir().mkpath(page.page)
                && QFile::copy(installed.page + QStringLiteral("/site.html"), page.page + QStringLiteral("/site.html")));
    }
    ~Folders() { QDir(base).removeRecursively(); }
    QString base;
    QString keep;
    PageSource page;
    int kept = 0;
};

Folders &folders()
{
    static Folders made;
    return made;
}

// An input's site, removed without Qt's listing of each folder, which
// under AddressSanitizer cost more than publishing the site.
bool removeTree(const QString &path)
{
    const auto remove = [](const char *file, const struct stat *, int, struct FTW *) { return ::remove(file); };
    return ::nftw(QFile::encodeName(path).constData(), remove, 16, FTW_DEPTH | FTW_PHYS) == 0;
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
    PlaceGroups groups = meldedInput(data, size);

    const QString kept = made.keep.isEmpty() ? QString() : QStringLiteral("%1/%2").arg(made.keep).arg(made.kept++);
    const QString site = (kept.isEmpty() ? made.base : kept) + QStringLiteral("/site");
    const PublishSetting setting{.directory = made.base + QStringLiteral("/photos"),
                                 .site = site,
                                 .threads = 1,
                                 .thumbnails = false,
                                 .onlineTiles = false,
                                 .page = made.page};
    PublishSummary summary;
    QString problem;
    require(QDir().mkpath(site));
    require(publishSite(groups, setting, [](const QString &) {}, summary, problem));
    require(summary.groups + summary.leftOut == groups.groupCount());
    require(summary.places <= groups.places.size());
    if (!kept.isEmpty())
        writeExpected(kept, groups, summary);
    else
        require(removeTree(site));
    return 0;
}
