#include "published_site.h"

#include <QDir>
#include <QFile>

// A published site as a visitor sees it: the files beside the version
// folders, and the files of the version that site.js names, that folder's
// name taken out (each publish names its own). A file waiting for its
// rename is no part of it: the next publish must remove it.
Snapshot visibleSite(const QString &site)
{
    QFile script(site + QStringLiteral("/site.js"));
    if (!script.open(QIODevice::ReadOnly))
        return {};
    const QByteArray switchBytes = script.readAll();
    const qsizetype start = switchBytes.indexOf("data/");
    const qsizetype end = start < 0 ? -1 : switchBytes.indexOf('/', start + 5);
    if (end < 0)
        return {{QStringLiteral("site.js"), switchBytes}};
    const QByteArray version = switchBytes.mid(start, end - start);
    Snapshot visible;
    const Snapshot all = snapshot(site);
    for (auto entry = all.begin(); entry != all.end(); ++entry) {
        QByteArray bytes = entry.value();
        bytes.replace(version, "data/<version>");
        if (entry.key().startsWith(QString::fromUtf8(version) + QLatin1Char('/')))
            visible.insert(QStringLiteral("<version>") + entry.key().mid(version.size()), bytes);
        else if (!entry.key().startsWith(QStringLiteral("data/")) && !entry.key().startsWith(QStringLiteral("thumbnails"))
                 && !entry.key().endsWith(QStringLiteral(".geofold-new")))
            visible.insert(entry.key(), bytes);
    }
    return visible;
}

QStringList versionFolders(const QString &site)
{
    return QDir(site + QStringLiteral("/data")).entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden);
}
