#include "publish/site_folder.h"

#include "files/removed_tree.h"
#include "files/replaced_file.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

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
    return folder.isEmpty(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot) ? SiteState::Empty
                                                                                                 : SiteState::Foreign;
}

QString newVersionName(const QString &site)
{
    const QString time = QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    for (;;) {
        const QString name = QStringLiteral("data/%1-%2").arg(time).arg(
            QRandomGenerator::global()->bounded(0x10000), 4, 16, QLatin1Char('0'));
        if (!QFileInfo::exists(site + QLatin1Char('/') + name))
            return name;
    }
}

QString currentVersionName(const QString &site)
{
    QFile script(site + QStringLiteral("/site.js"));
    if (!script.open(QIODevice::ReadOnly))
        return {};
    static const QRegularExpression version(QStringLiteral("\"version\":'(data/[0-9A-Za-z-]+)/'"));
    const QRegularExpressionMatch match = version.match(QString::fromUtf8(script.read(1 << 16)));
    return match.hasMatch() ? match.captured(1) : QString();
}

namespace {

bool replaceFile(const QString &path, const QByteArray &bytes, QString &problem)
{
    ReplacedFile file(path);
    if (!file.open() || file.device().write(bytes) != bytes.size() || !file.device().flush() || !file.commit()) {
        problem = QStringLiteral("cannot write %1: %2").arg(path, file.errorString().isEmpty() ? file.device().errorString() : file.errorString());
        file.cancel();
        return false;
    }
    return true;
}

// Everything written to the site's file system reaches the disk before
// site.js points at it, so that a crash cannot leave a site.js that names
// files still only in memory.
bool flushFileSystem(const QString &site, QString &problem)
{
    const int folder = ::open(QFile::encodeName(site).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    const bool flushed = folder >= 0 && ::syncfs(folder) == 0;
    if (folder >= 0)
        ::close(folder);
    if (!flushed)
        problem = QStringLiteral("cannot flush the site's files to the disk: ") + QString::fromLocal8Bit(strerror(errno));
    return flushed;
}

}

bool switchSite(const QString &site, const QByteArray &indexPage, const QByteArray &siteScript, QString &problem)
{
    if (!indexPage.isEmpty() && !replaceFile(site + QStringLiteral("/index.html"), indexPage, problem))
        return false;
    if (!replaceFile(site + QLatin1Char('/') + siteMarkName, "A map site of geofold-places publish.\n", problem))
        return false;
    return flushFileSystem(site, problem) && replaceFile(site + QStringLiteral("/site.js"), siteScript, problem);
}

QStringList removeOtherVersions(const QString &site, const QStringList &kept)
{
    QStringList left;
    const QDir data(site + QStringLiteral("/data"));
    for (const QString &name : data.entryList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot)) {
        if (kept.contains(QStringLiteral("data/") + name))
            continue;
        const QString problem = removeTree(data.filePath(name));
        if (!problem.isEmpty())
            left << QStringLiteral("%1 (%2)").arg(data.filePath(name), problem);
    }
    return left;
}

SiteLock::~SiteLock()
{
    if (descriptor >= 0)
        ::close(descriptor);
}

bool SiteLock::take(const QString &site, const std::function<void()> &waiting, QString &problem)
{
    const QString data = site + QStringLiteral("/data");
    if (!QDir().mkpath(data)) {
        problem = QStringLiteral("cannot make the folder ") + data;
        return false;
    }
    descriptor = ::open(QFile::encodeName(data).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (descriptor < 0) {
        problem = QStringLiteral("cannot open %1: %2").arg(data, QString::fromLocal8Bit(strerror(errno)));
        return false;
    }
    if (::flock(descriptor, LOCK_EX | LOCK_NB) == 0)
        return true;
    if (errno == EWOULDBLOCK) {
        waiting();
        int locked;
        do
            locked = ::flock(descriptor, LOCK_EX);
        while (locked != 0 && errno == EINTR);
        if (locked == 0)
            return true;
    }
    problem = QStringLiteral("cannot lock %1: %2").arg(data, QString::fromLocal8Bit(strerror(errno)));
    return false;
}
