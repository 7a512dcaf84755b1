/*
 * Finds the map page and Leaflet on the disk and copies what a site uses of them through the
 * FileStore. What findPageSource returns is handed to the other functions, which build their paths
 * from it; an empty page folder must be turned away first, as publishSite does, or those paths
 * would begin at the root. A copy stops at the first file that fails and leaves the earlier ones
 * in place.
 */
#include "publish/page_files.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

namespace {

// The index.html that marks a page folder is itself left out of the copy by isCopied.
bool isPageFolder(const QString &folder)
{
    return QFileInfo::exists(folder + QStringLiteral("/index.html"));
}

// Beside the page's own files in its folder stand what only the folder form
// of the page uses: npm's folder, the copy of supercluster, the marker
// script and the npm manifest. The site needs none of them.
bool isCopied(const QFileInfo &file)
{
    static const QStringList left = {QStringLiteral("index.html"), QStringLiteral("site.html"),
                                     QStringLiteral("locs.js")};
    static const QStringList suffixes = {QStringLiteral("js"), QStringLiteral("css"), QStringLiteral("png"),
                                         QStringLiteral("svg")};
    // Names and suffixes are compared in exact case, and the suffix is what follows the last dot:
    // map.min.js is copied, MAP.PNG is not. The names left out are left out in subfolders too.
    return !left.contains(file.fileName()) && suffixes.contains(file.suffix());
}

bool copyFile(FileStore &files, const QString &from, const QString &to, QString &problem)
{
    if (!files.copyFromDisk(from, to)) {
        problem = QStringLiteral("cannot copy %1 to %2").arg(from, to);
        return false;
    }
    return true;
}

bool copyPageFiles(FileStore &files, const QString &page, const QString &into, QString &problem)
{
    const QDir root(page);
    QDirIterator pageFiles(page, QDir::Files, QDirIterator::Subdirectories | QDirIterator::FollowSymlinks);
    while (pageFiles.hasNext()) {
        const QFileInfo file(pageFiles.next());
        const QString relative = root.relativeFilePath(file.filePath());
        // The prefixes end in a slash and are matched from the page's folder, so
        // supercluster/index.js is skipped here but supercluster.js is not.
        if (relative.startsWith(QLatin1String("node_modules/")) || relative.startsWith(QLatin1String("supercluster/"))
            || !isCopied(file))
            continue;
        // The relative path is kept, so a script in a subfolder lands in the same subfolder of the
        // copy and the page's own references still hold.
        if (!copyFile(files, file.filePath(), into + QLatin1Char('/') + relative, problem))
            return false;
    }
    return true;
}

bool copyLeaflet(FileStore &files, const QString &leaflet, const QString &into, QString &problem)
{
    for (const QString &name : {QStringLiteral("leaflet.js"), QStringLiteral("leaflet.css")}) {
        if (!copyFile(files, leaflet + QLatin1Char('/') + name, into + QLatin1Char('/') + name, problem))
            return false;
    }
    const QDir images(leaflet + QStringLiteral("/images"));
    // Without an images folder the list is empty and the copy still succeeds. Folders inside it
    // are not entered.
    for (const QString &name : images.entryList(QDir::Files)) {
        if (!copyFile(files, images.filePath(name), into + QStringLiteral("/images/") + name, problem))
            return false;
    }
    return true;
}

}

PageSource findPageSource()
{
    PageSource source;
    // The program's own folder, links resolved, as no application object is made.
    const QString programs = QFileInfo(QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath()).path();
    const QString installed = QDir::cleanPath(programs + QStringLiteral("/" GEOFOLD_INSTALLED_PAGE));
    // The source tree's page only for a program of the build tree, so that
    // an installed program never picks up a stray checkout's.
    const QString built = QStringLiteral(GEOFOLD_BUILD_FOLDER);
    // The installed page wins over the source tree's. The slash after the build folder keeps a
    // program in /work/build2 from passing as one of /work/build.
    if (isPageFolder(installed))
        source.page = installed;
    else if ((programs == built || programs.startsWith(built + QLatin1Char('/')))
             && isPageFolder(QStringLiteral(GEOFOLD_SOURCE_PAGE)))
        source.page = QStringLiteral(GEOFOLD_SOURCE_PAGE);
    // The page's own Leaflet is tried before the system's. Without a page neither is taken, as the
    // first path would then begin at the root.
    for (const QString &leaflet : {source.page + QStringLiteral("/node_modules/leaflet/dist"),
                                   QStringLiteral("/usr/share/javascript/leaflet")}) {
        if (!source.page.isEmpty() && QFileInfo::exists(leaflet + QStringLiteral("/leaflet.js"))) {
            source.leaflet = leaflet;
            break;
        }
    }
    return source;
}

bool copyPage(FileStore &files, const PageSource &source, const QString &versionFolder, QString &problem)
{
    if (!copyPageFiles(files, source.page, versionFolder + QStringLiteral("/page"), problem))
        return false;
    // A missing Leaflet is no failure here: siteScript then writes null for its folder.
    return source.leaflet.isEmpty() || copyLeaflet(files, source.leaflet, versionFolder + QStringLiteral("/leaflet"), problem);
}

QString missingBasemap(const PageSource &source)
{
    const QString basemap = source.page + QStringLiteral("/basemap.js");
    return QFileInfo::exists(basemap) ? QString() : basemap;
}

QByteArray sitePage(const PageSource &source)
{
    // A file that cannot be opened gives the same empty result as a missing one, which publishSite
    // reports as a site without a start page.
    QFile page(source.page + QStringLiteral("/site.html"));
    return page.open(QIODevice::ReadOnly) ? page.readAll() : QByteArray();
}
