#pragma once
// What the thumbnail folder holds, kept in it as "manifest.tsv": for each
// picture, its size and modification time when its thumbnail was made and
// the thumbnail's file name (or why it has none), so that an unchanged
// picture is never decoded again. Pictures are named by a hash of their
// path, not the path itself: the folder is served with the site, and the
// site names no more of the tree than its links do. The first line names
// the recipe; a manifest of another recipe holds no entry worth keeping.

#include "thumbnails/picture_thumbnail.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <vector>

struct ManifestEntry {
    QByteArray key; // pictureKey() of the picture's path
    std::int64_t size = 0;
    std::int64_t modifiedNs = 0;
    ThumbnailSkip skip = ThumbnailSkip::None;
    QByteArray thumbnail; // the file name in the folder, empty when skipped
    int width = 0;
    int height = 0;
};

struct ThumbnailManifest {
    std::vector<ManifestEntry> entries; // sorted by key, each key once
    const ManifestEntry *find(const QByteArray &key) const;
};

inline const char *manifestFileName = "manifest.tsv";

// 32 hexadecimal digits of the SHA-256 of the path's bytes.
QByteArray pictureKey(const QByteArray &path);

// An empty manifest when the file is missing, of another recipe or damaged.
ThumbnailManifest readThumbnailManifest(const QString &folder, const QByteArray &recipe);
// Replaces the file at once, never half written.
bool writeThumbnailManifest(const QString &folder, const ThumbnailManifest &manifest, const QByteArray &recipe,
                            QString &error);
