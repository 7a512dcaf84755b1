#pragma once
// The thumbnails of a list of pictures, kept in one folder of their own and
// kept up to date: a picture whose size and modification time are those
// the manifest holds keeps its thumbnail untouched, any other is made
// again, on all processors, within a budget of pixels decoded at once.
// Thumbnails are named by a hash of their bytes, so that one folder can
// serve several versions of a site and an unchanged thumbnail is never
// written twice. The result depends on the pictures alone, not on the
// number of threads. Two steps, so that a site switches to the new
// thumbnails before the old ones go: makeThumbnails() adds what is new,
// finishThumbnails() writes the manifest and removes what it no longer
// names. Nothing is printed: the caller reports the outcomes.

#include "thumbnails/picture_thumbnail.h"
#include "thumbnails/thumbnail_manifest.h"

#include <QByteArrayList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

struct ThumbnailSettings {
    ThumbnailRecipe recipe;
    unsigned threads = 0; // 0: one a processor
    // 256 megapixels: about 1 GB of decoded 8-bit RGB and alpha, two 100 MP
    // panoramas at once, or ten 24 MP HEIC pictures.
    std::int64_t pixelBudget = 256'000'000;
    // Called on the calling thread from time to time with the pictures
    // done and all of them.
    std::function<void(std::size_t done, std::size_t all)> progress;
};

struct PictureOutcome {
    ThumbnailSkip skip = ThumbnailSkip::NotReadable;
    QString thumbnail; // its file name in the folder; empty when it has none
    int width = 0;
    int height = 0;
    bool made = false; // made in this run, not kept from an earlier one
};

struct ThumbnailRun {
    std::vector<PictureOutcome> pictures; // one a picture given, in that order
    ThumbnailManifest manifest;           // for finishThumbnails()
    QByteArray recipe;                    // the manifest's first line names it
    std::size_t made = 0;                 // counted once a distinct picture
    std::size_t kept = 0;
    std::array<std::size_t, thumbnailSkipCount> skipped{};
    std::int64_t peakPixels = 0; // the most pixels decoded at once
    bool written = true;         // false: the folder could not be written
    QString error;               // then why, naming the file
};

// `pictures` as absolute paths, spelt as the file system spells them
// (QFile::encodeName); the same picture may be given more than once.
ThumbnailRun makeThumbnails(const QByteArrayList &pictures, const QString &folder, const ThumbnailSettings &settings);
// The same for paths as text.
ThumbnailRun makeThumbnails(const QStringList &pictures, const QString &folder, const ThumbnailSettings &settings);

// Returns false, with the reason in `error`, when the manifest could not be
// written; `removed` counts the thumbnails that went. Those named in
// `alsoKept` stay although the manifest no longer names them.
bool finishThumbnails(const ThumbnailRun &run, const QString &folder, std::size_t &removed, QString &error,
                      const QSet<QString> &alsoKept = {});

// "PATH: no thumbnail: REASON", the line a skipped picture gets.
QString thumbnailSkipLine(const QString &picture, ThumbnailSkip skip);
