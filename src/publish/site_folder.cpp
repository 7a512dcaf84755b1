/*
 * Tells what stands at a site's path, names its version folders and moves the site from one
 * version to the next. The version in use is whatever site.js names: currentVersionName reads it
 * from there, and switchSite changes it by replacing that file after all the others. Nothing but
 * the lock is kept between calls, so a caller takes the lock first, writes into a new version
 * folder, switches, and only then removes the versions it does not keep.
 */
#include "publish/site_folder.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>

SiteState siteState(const QString &site)
{
    const QFileInfo info(site);
    if (!info.exists())
        return SiteState::Missing;
    if (!info.isDir())
        return SiteState::NotAFolder;
    if (QFileInfo::exists(site + QLatin1Char('/') + siteMarkName))
        return SiteState::Published;
    const QDir folder(site);
    // Hidden and system entries count too, so a folder holding nothing but a dot file is Foreign,
    // not Empty.
    return folder.isEmpty(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot) ? SiteState::Empty
                                                                                                 : SiteState::Foreign;
}

QString newVersionName(FileStore &files, const QString &site)
{
    const QString time = QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    for (;;) {
        // The random part is padded to four hex digits, 255 giving "00ff", so that names made in
        // the same second differ and keep one length. A name already taken is drawn again.
        const QString name = QStringLiteral("data/%1-%2").arg(time).arg(
            QRandomGenerator::global()->bounded(0x10000), 4, 16, QLatin1Char('0'));
        if (!files.exists(site + QLatin1Char('/') + name))
            return name;
    }
}

QString currentVersionName(FileStore &files, const QString &site)
{
    const std::optional<QByteArray> script = files.readFile(site + QStringLiteral("/site.js"), 1 << 16);
    if (!script)
        return {};
    // The slash before the closing quote stays outside the capture, so "data/a1-b2/" gives
    // "data/a1-b2", the form newVersionName returns and removeOtherVersions compares with. The
    // name itself can hold no slash or dot.
    static const QRegularExpression version(QStringLiteral("\"version\":'(data/[0-9A-Za-z-]+)/'"));
    const QRegularExpressionMatch match = version.match(QString::fromUtf8(*script));
    return match.hasMatch() ? match.captured(1) : QString();
}

bool switchSite(FileStore &files, const QString &site, const QByteArray &indexPage, const QByteArray &siteScript,
                QString &problem)
{
    // With an empty page, an index.html already there is left as it is.
    if (!indexPage.isEmpty() && !files.replaceFile(site + QStringLiteral("/index.html"), indexPage, problem))
        return false;
    if (!files.replaceFile(site + QLatin1Char('/') + siteMarkName, "A map site of geofold-places publish.\n", problem))
        return false;
    // Everything written to the site's file system reaches the disk before
    // site.js points at it, so that a crash cannot leave a site.js that
    // names files still only in memory.
    return files.flush(site, problem) && files.replaceFile(site + QStringLiteral("/site.js"), siteScript, problem);
}

QStringList removeOtherVersions(FileStore &files, const QString &site, const QStringList &kept)
{
    QStringList left;
    const QString data = site + QStringLiteral("/data");
    for (const QString &name : files.foldersIn(data)) {
        if (kept.contains(QStringLiteral("data/") + name))
            continue;
        const QString path = data + QLatin1Char('/') + name;
        // An empty text means the tree is gone. A folder that stays is noted and the loop goes on
        // to the others.
        const QString problem = files.removeTree(path);
        if (!problem.isEmpty())
            left << QStringLiteral("%1 (%2)").arg(path, problem);
    }
    return left;
}

bool SiteLock::take(FileStore &files, const QString &site, const std::function<void()> &waiting, QString &problem)
{
    const QString data = site + QStringLiteral("/data");
    if (!files.makeFolders(data)) {
        problem = QStringLiteral("cannot make the folder ") + data;
        return false;
    }
    held = files.lockFolder(data, waiting, problem);
    return held != nullptr;
}
