#pragma once
// The folder a site is published into, and the switch from one version of
// it to the next. A site is the mark file, index.html, site.js and the
// version folders under data/; site.js names the current one and is
// replaced last, by a rename, so that a visitor gets the old site or the new
// one. The version before stays until the next publish, for visitors who
// loaded the old site.js just before the switch.

#include "files/file_store.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

inline const QString siteMarkName = QStringLiteral(".geofold-site");

enum class SiteState {
    Missing,
    Empty,
    Published,
    // Holds files and no mark: perhaps a user's folder, typed by mistake.
    Foreign,
    NotAFolder,
};

SiteState siteState(const QString &site);

// A version folder that does not exist yet, relative to the site: "data/<id>".
QString newVersionName(FileStore &files, const QString &site);

// The version folder the site's site.js names, relative to the site, or
// empty when there is none.
QString currentVersionName(FileStore &files, const QString &site);

// Writes the small files of the site and, last, site.js with `siteScript`,
// once everything written so far is on the disk. `indexPage` is empty when
// the page has no start page for sites.
bool switchSite(FileStore &files, const QString &site, const QByteArray &indexPage, const QByteArray &siteScript, QString &problem);

// Held for a whole publish, so that two publishes into one site take turns:
// otherwise one would remove the other's version folder while it is being
// written. A lock on SITE/data, since SITE itself is what the writers of
// site.js lock for each file they replace. Ends with its holder, so a
// killed publish leaves no lock behind.
class SiteLock {
public:
    SiteLock() = default;
    SiteLock(const SiteLock &) = delete;
    SiteLock &operator=(const SiteLock &) = delete;

    // Makes SITE/data if need be and waits for the lock; `waiting` is
    // called first when another publish holds it.
    bool take(FileStore &files, const QString &site, const std::function<void()> &waiting, QString &problem);

private:
    std::unique_ptr<FolderLock> held;
};

// Removes the version folders under data/ other than those in `kept`
// (names as newVersionName gives them), never following a symbolic link.
// Returns those it could not remove, each with the first entry that stayed
// and why.
QStringList removeOtherVersions(FileStore &files, const QString &site, const QStringList &kept);
