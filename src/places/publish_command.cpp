// geofold-places publish [-d=N] [--base-url URL] [--force] DIRECTORY SITE:
// the groups geofold would make of DIRECTORY, as a static map site in SITE
// that loads only what is in view.

#include "options/meld_distance.h"
#include "grouping/date_order.h"
#include "grouping/meld.h"
#include "parallel/available_threads.h"
#include "places/command_arguments.h"
#include "places/places_command.h"
#include "publish/private_zones.h"
#include "publish/publish_site.h"
#include "publish/site_folder.h"
#include "text/console.h"
#include "walker/directory_walker.h"

#include <QDir>
#include <QFileInfo>

#include <unistd.h>

#include <cstdio>

namespace {

// The default of 2 kilometres told here is the literal that meldDistanceKm starts with in
// runPublish; the two must change together.
const CommandHelp publishHelp{
    QStringLiteral("publish"), QStringLiteral("[-d=N] [--base-url URL] [--force] [--no-thumbnails] [--no-online-tiles]\n"
                   "        [--exclude-near LAT,LON,KM]... [--exclude-file FILE]... DIRECTORY SITE"),
    QStringLiteral("Walks DIRECTORY as geofold does, melds and orders its places into the same groups and\n"
                   "writes into SITE a static map site: the map page, its clusters at every zoom in small\n"
                   "tiles, the labels and a search index, each loaded only when the map needs it.\n\n"
                   "  -d=N                  meld places closer than N kilometres (default 2), as geofold -d\n"
                   "  --base-url URL        links are URL and the path below DIRECTORY, instead of\n"
                   "                        relative ones from SITE to DIRECTORY\n"
                   "  --force               write into SITE even when it holds files of no published site\n"
                   "  --no-thumbnails       labels show the pictures themselves, not thumbnails made in\n"
                   "                        SITE/thumbnails\n"
                   "  --no-online-tiles     the map shows its own basemap alone and asks no tile server\n"
                   "  --exclude-near LAT,LON,KM\n"
                   "                        leave out of the site every place within KM kilometres\n"
                   "                        (great-circle) of LAT,LON; may be given again\n"
                   "  --exclude-file FILE   the same for each LAT,LON,KM line of FILE ('#' comments)\n\n"
                   "A site published before is replaced at once when the new one is complete. Exit status:\n"
                   "0 published, 1 the site could not be written or SITE was refused, 2 a bad command line."),
    QStringLiteral("SITE")};

// The step on standard error while it is a terminal, redrawn in place.
class PublishProgressLine {
public:
    // Asked once, at construction: with standard error sent to a file or a pipe, show() writes
    // nothing and no escape sequences end up there.
    PublishProgressLine()
        : shown(::isatty(STDERR_FILENO) == 1)
    {
    }
    // Leaves the cursor at the end of the step, without a line feed. Whoever prints to the
    // terminal next has to call clear() first, or the message is appended to the step.
    void show(const QString &step)
    {
        if (!shown)
            return;
        // The carriage return goes back to the first column and ESC [K erases to the end of the
        // line, so a short step leaves no tail of a longer one before it.
        std::fprintf(stderr, "\r\033[Kpublish: %s\xe2\x80\xa6", step.toLocal8Bit().constData());
        std::fflush(stderr);
        drawn = true;
    }
    void clear()
    {
        // Without a drawn step there is nothing to erase, so a call before the first show(), or a
        // second call in a row, writes nothing.
        if (drawn)
            std::fputs("\r\033[K", stderr);
        drawn = false;
    }

private:
    // Whether standard error is a terminal; fixed for the object's life.
    bool shown;
    // Whether a step stands on the line now; set by show(), reset by clear().
    bool drawn = false;
};

// Whether SITE may be written; prints why not.
bool siteAccepted(const QString &site, bool force)
{
    // Only looks at the folder and changes nothing, so it can run before SITE is made. The switch
    // has no default: a state added to SiteState without a case here ends at the refusal after it.
    switch (siteState(site)) {
    case SiteState::Missing:
    case SiteState::Empty:
    case SiteState::Published:
        return true;
    case SiteState::NotAFolder:
        printErrorLine(QStringLiteral("geofold-places publish: %1 is not a folder").arg(site));
        return false;
    case SiteState::Foreign:
        // --force overrides this refusal alone; a SITE that is not a folder is refused with it
        // too.
        if (force)
            return true;
        printErrorLine(QStringLiteral("geofold-places publish: %1 holds files and no published site (no %2 in it); "
                                      "nothing was written. Give an empty or new folder, or --force to publish "
                                      "into it all the same (its files stay).")
                           .arg(site, siteMarkName));
        return false;
    }
    // Reached only by a state without a case above; it is refused, though without a message.
    return false;
}

QString plural(std::size_t count, const char *one, const char *many)
{
    // Only a count of 1 takes the singular: "1 place", but "0 places" and "2 places".
    return QString::number(count) + QLatin1Char(' ') + QLatin1String(count == 1 ? one : many);
}

int runPublish(const QStringList &arguments)
{
    // The order below matters: the whole command line, zone files included, is read before SITE is
    // touched, so a usage error leaves the disk as it was. Then SITE is checked and made, the
    // places are read, melded and sorted, and the site is published. The messages come last, once
    // the progress line is gone.
    QCommandLineParser parser;
    const QCommandLineOption distanceOption(QStringLiteral("d"), QString(), QStringLiteral("N"));
    const QCommandLineOption baseUrlOption(QStringLiteral("base-url"), QString(), QStringLiteral("URL"));
    const QCommandLineOption forceOption(QStringLiteral("force"), QString());
    const QCommandLineOption noThumbnailsOption(QStringLiteral("no-thumbnails"), QString());
    const QCommandLineOption noOnlineTilesOption(QStringLiteral("no-online-tiles"), QString());
    const QCommandLineOption excludeNearOption(QStringLiteral("exclude-near"), QString(), QStringLiteral("LAT,LON,KM"));
    const QCommandLineOption excludeFileOption(QStringLiteral("exclude-file"), QString(), QStringLiteral("FILE"));
    parser.addOptions(
        {distanceOption, baseUrlOption, forceOption, noThumbnailsOption, noOnlineTilesOption, excludeNearOption,
         excludeFileOption});
    const CommandArguments command = readCommandArguments(parser, arguments, publishHelp);
    // A status set here means that there is nothing left to run, and it becomes the command's own
    // exit status.
    if (command.exitStatus)
        return *command.exitStatus;
    double meldDistanceKm = 2.0;
    // When -d is given several times the last one counts; without it the 2 kilometres stay.
    if (parser.isSet(distanceOption))
        if (const std::optional<int> error =
                readDistanceOption(publishHelp.name, parser.values(distanceOption).constLast(), meldDistanceKm))
            return *error;
    const QString baseUrl = parser.isSet(baseUrlOption) ? parser.values(baseUrlOption).constLast() : QString();
    // An absent option and an empty value both leave baseUrl empty, so isSet() has to tell them
    // apart: absent means relative links, empty is a usage error.
    if (parser.isSet(baseUrlOption) && baseUrl.isEmpty())
        return commandUsageError(publishHelp.name, QStringLiteral("--base-url needs an address"));
    QList<PrivateZone> zones;
    // A zone that does not read ends the command instead of being passed over; otherwise places
    // meant to stay private would be published because of a typing error.
    for (const QString &typed : parser.values(excludeNearOption)) {
        QString problem;
        const std::optional<PrivateZone> zone = readPrivateZone(typed, problem);
        if (!zone)
            return commandUsageError(publishHelp.name, QStringLiteral("--exclude-near: ") + problem);
        zones.append(*zone);
    }
    // The files share the zone list and the strictness of --exclude-near: the first one that does
    // not read ends the command before SITE is made.
    for (const QString &path : parser.values(excludeFileOption)) {
        QString problem;
        if (!readPrivateZoneFile(path, zones, problem))
            return commandUsageError(publishHelp.name, problem + QStringLiteral("; nothing was written"));
    }

    // Made absolute once, so the checks, the folder's creation, the publishing and the messages
    // all speak of the same path.
    const QString site = QFileInfo(command.second).absoluteFilePath();
    if (!siteAccepted(site, parser.isSet(forceOption)))
        return 1;
    // Has to be asked before mkpath(), after which the folder exists in any case. A failed publish
    // needs the answer to know whether the folder was made by this run.
    const bool siteIsNew = siteState(site) == SiteState::Missing;
    // mkpath() also succeeds when the folder is there already, so new and existing sites take the
    // same way.
    if (!QDir().mkpath(site)) {
        printErrorLine(QStringLiteral("geofold-places publish: cannot make the folder ") + site);
        return 1;
    }

    PublishProgressLine progress;
    progress.show(QStringLiteral("reading the places"));
    // The same absolute path is the root of the walk's links and the directory handed to
    // publishSite, so the two agree on what lies below it.
    const QString directory = QFileInfo(command.directory).absoluteFilePath();
    const unsigned threads = availableThreads();
    WalkReporter silent;
    const WalkOptions walk{.absoluteLinks = false,
                           .linkRoot = directory,
                           .readers = LocationFileReaders::ReadingPool,
                           .readingThreads = threads};
    std::size_t privatePlaces = 0;
    // Private places are taken out before any group exists, so melding and sorting never meet them
    // and no group can hold one as a member. The number taken out comes back in privatePlaces for
    // the summary.
    PlaceGroups groups =
        singlePlaceGroups(withoutPrivatePlaces(scanDirectory(directory, walk, silent), zones, privatePlaces), threads);
    progress.show(QStringLiteral("melding the places"));
    // Melding comes before sorting because it decides which members a group has; an order made
    // earlier would not hold for the joined groups.
    meldGroups(groups, meldDistanceKm, threads);
    sortMembersByDate(groups, threads);

    // The fields are filled by position, so their order must match PublishSetting. The two "no"
    // options are negated: thumbnails and online tiles are on unless switched off.
    const PublishSetting setting{directory, site, baseUrl, threads, !parser.isSet(noThumbnailsOption),
                                 !parser.isSet(noOnlineTilesOption), std::nullopt, nullptr};
    PublishSummary summary;
    QString problem;
    const bool published =
        publishSite(groups, setting, [&](const QString &step) { progress.show(step); }, summary, problem);
    // Cleared on success and failure alike, before any message below is printed.
    progress.clear();
    if (!published) {
        // Only a folder that this run made is taken away again, and rmdir() removes it only while
        // it is empty.
        if (siteIsNew)
            QDir().rmdir(site);
        printErrorLine(QStringLiteral("geofold-places publish: ") + problem
                       + QStringLiteral("; the site in %1 is as it was").arg(site));
        return 1;
    }
    printErrorLine(QStringLiteral("geofold-places publish: %1 in %2 on the map, closest clusters at zoom %3, in %4")
                       .arg(plural(summary.places, "place", "places"), plural(summary.groups, "group", "groups"))
                       .arg(summary.lastZoom)
                       .arg(QDir(site).filePath(summary.version)));
    // Printed whenever zones were given, even for "0 places", so that a zone which matched
    // nothing, perhaps with mistyped coordinates, is noticed.
    if (!zones.isEmpty())
        printErrorLine(QStringLiteral("geofold-places publish: left out %1 inside the %2 kept private")
                           .arg(plural(privatePlaces, "place", "places"), plural(zones.size(), "zone", "zones")));
    if (summary.leftOut > 0)
        printErrorLine(QStringLiteral("geofold-places publish: left out %1 whose coordinates are not on the map "
                                      "(geofold-places check shows their lines)")
                           .arg(plural(summary.leftOut, "group", "groups")));
    // From here on the messages tell of parts the site lacks; they do not change the exit status,
    // as the site is published.
    if (summary.withoutStartPage)
        printErrorLine(QStringLiteral("geofold-places publish: the map page has no site.html, so the site has no "
                                      "index.html"));
    if (summary.withoutLeaflet)
        printErrorLine(QStringLiteral("geofold-places publish: Leaflet was not found (npm's in the page's "
                                      "node_modules, or Debian's libjs-leaflet), so the site has none"));
    if (!summary.missingBasemap.isEmpty())
        printErrorLine(QStringLiteral("geofold-places publish: %1 is missing (\"npm install\" in that folder makes "
                                      "it), so the site draws no basemap: no land or borders of its own beneath "
                                      "the markers")
                           .arg(summary.missingBasemap));
    if (setting.thumbnails) {
        for (const QString &skipped : summary.thumbnailSkips)
            printErrorLine(QStringLiteral("geofold-places publish: ") + skipped);
        // The list may name fewer pictures than were skipped: with 3 named of 10 the line says
        // "and 7 more". The comparison also keeps the unsigned subtraction from going below zero.
        if (summary.thumbnailsSkipped > std::size_t(summary.thumbnailSkips.size()))
            printErrorLine(QStringLiteral("geofold-places publish: and %1 more without a thumbnail")
                               .arg(summary.thumbnailsSkipped - summary.thumbnailSkips.size()));
        printErrorLine(QStringLiteral("geofold-places publish: thumbnails: %1 made, %2 kept, %3 skipped, %4 removed")
                           .arg(summary.thumbnailsMade)
                           .arg(summary.thumbnailsKept)
                           .arg(summary.thumbnailsSkipped)
                           .arg(summary.thumbnailsRemoved));
        if (!summary.thumbnailsUnfinished.isEmpty())
            printErrorLine(QStringLiteral("geofold-places publish: the thumbnails' manifest was not written (%1); "
                                          "the next publish reads every picture again")
                               .arg(summary.thumbnailsUnfinished));
    }
    // Old versions left behind are reported one by one, and the command still ends with 0, because
    // the new version is in place.
    for (const QString &left : summary.notRemoved)
        printErrorLine(QStringLiteral("geofold-places publish: could not remove the old version ") + left);
    return 0;
}

}

// A const at namespace scope is local to its file unless declared extern, and the command table
// needs this one's address. It therefore stands outside the unnamed namespace, while runPublish
// inside it is reached only through this pointer.
extern const PlacesCommand publishCommand{"publish", "write a static map site that loads only what is in view",
                                          runPublish};
