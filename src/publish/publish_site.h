#pragma once
// A static map site made of melded and ordered groups: the page, the
// cluster tiles of every zoom, the labels and the search index, in a new
// version folder of SITE, switched to at the end (see site_folder.h).

#include "files/file_store.h"
#include "publish/page_files.h"
#include "records/place_groups.h"

#include <QString>

#include <functional>
#include <optional>

struct PublishSetting {
    // The scanned folder, whose paths below it the places' links are.
    QString directory;
    QString site;
    // Links are this address followed by the path below `directory`; when
    // empty, they lead from `site` to `directory`.
    QString baseUrl;
    unsigned threads = 1;
    // Labels show thumbnails made in SITE/thumbnails, or, when false, the
    // pictures themselves, as locs.js does.
    bool thumbnails = true;
    // The page may load the online tile server's tiles over its own basemap.
    bool onlineTiles = true;
    // The map page copied into the site; when not given, the one installed
    // beside the program (see findPageSource).
    std::optional<PageSource> page;
    // Where the site is written; when not given, the disk. The thumbnails
    // are made on the disk either way.
    FileStore *files = nullptr;
};

struct PublishSummary {
    std::size_t groups = 0;
    std::size_t places = 0;
    // Groups whose lead is not on the map.
    std::size_t leftOut = 0;
    int lastZoom = 0;
    QString version;
    // The page had no start page for sites, or there was no Leaflet to copy.
    bool withoutStartPage = false;
    bool withoutLeaflet = false;
    // The basemap file the page lacks, so that the site draws none; empty
    // when it has it.
    QString missingBasemap;
    // Version folders that should have gone and could not be removed.
    QStringList notRemoved;
    // The thumbnails: made, kept from an earlier publish, skipped (each
    // with its line) and removed.
    std::size_t thumbnailsMade = 0;
    std::size_t thumbnailsKept = 0;
    std::size_t thumbnailsRemoved = 0;
    QStringList thumbnailSkips; // the first ones only
    std::size_t thumbnailsSkipped = 0;
    // Why the thumbnails' manifest could not be written, if it could not.
    QString thumbnailsUnfinished;
};

// Told each step as it begins, for a progress line.
using PublishProgress = std::function<void(const QString &step)>;

// False, with the reason in `problem`, when the site could not be written;
// then SITE is as it was before.
bool publishSite(const PlaceGroups &groups, const PublishSetting &setting, const PublishProgress &progress,
                 PublishSummary &summary, QString &problem);
