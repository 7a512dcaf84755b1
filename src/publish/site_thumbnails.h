#pragma once
// The thumbnails of the pictures the labels show, in SITE/thumbnails: one
// folder beside the version folders, which all versions share, since each
// thumbnail is named by a hash of its bytes. Made before the labels are
// written (they name the thumbnails); finished once the site has switched:
// the manifest written, and every thumbnail gone that neither the new
// version nor the previous one, which visitors may still be reading, names.
// Each version folder lists the thumbnails its labels name in
// "thumbnails.txt", so that the next publish knows what to keep.

#include "files/file_store.h"
#include "publish/newest_pictures.h"
#include "records/place_groups.h"
#include "script/entry_bytes.h"
#include "thumbnails/thumbnail_pass.h"

#include <QString>
#include <QStringList>

#include <functional>

// A tree of empty placeholder files would otherwise print a line a file.
constexpr qsizetype skippedPicturesNamed = 100;

struct SiteThumbnails {
    LabelThumbnails labels;
    ThumbnailRun run;
    // "PATH: no thumbnail: REASON" for the first skippedPicturesNamed
    // pictures skipped, in path order; `skipped` counts them all.
    QStringList skippedLines;
    std::size_t skipped = 0;
    std::size_t removed = 0;
    // For the pins and clusters: each distinct thumbnail's name in the
    // tiles' short form (its 128 bits in 22 base64url digits, where the file
    // name has 32 hex digits), and by place number an index into them or
    // noThumbnail.
    std::vector<QByteArray> names;
    std::vector<std::uint32_t> ofPlace;
};

// Told the pictures done and all of them now and then.
using ThumbnailProgress = std::function<void(std::size_t done, std::size_t all)>;

// False, with the reason in `problem`, when the thumbnails or the version's
// list could not be written. The thumbnails are made on the disk; only the
// version's list goes into `files`.
bool makeSiteThumbnails(FileStore &files, const PlaceGroups &groups, const QString &directory, const QString &site,
                        const QString &versionFolder, unsigned threads, const ThumbnailProgress &progress,
                        SiteThumbnails &made, QString &problem);

// `previousVersionFolder` is empty when there was none.
bool finishSiteThumbnails(FileStore &files, SiteThumbnails &made, const QString &site, const QString &previousVersionFolder,
                          QString &problem);
