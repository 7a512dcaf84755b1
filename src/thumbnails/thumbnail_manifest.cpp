/*
 * Reads and writes the list of thumbnails as tab-separated text and looks entries up by picture
 * key. Reading is all or nothing: another first line, one bad entry or a repeated key gives an
 * empty manifest. What was read is sorted, since find() searches by halves and needs key order;
 * writing keeps the order it is given.
 */
#include "thumbnails/thumbnail_manifest.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QSaveFile>

#include <algorithm>

namespace {

const QByteArray manifestMark = QByteArrayLiteral("geofold-thumbnails 1 ");

bool isHexName(const QByteArray &text)
{
    return text.size() == 32
        && std::all_of(text.begin(), text.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

// One line: key, size, modification time, skip, thumbnail, width, height.
bool parseEntry(const QByteArray &line, ManifestEntry &entry)
{
    const QList<QByteArray> fields = line.split('\t');
    if (fields.size() != 7 || !isHexName(fields[0]))
        return false;
    bool sized = false, timed = false, coded = false, wide = false, high = false;
    entry.key = fields[0];
    entry.size = fields[1].toLongLong(&sized);
    entry.modifiedNs = fields[2].toLongLong(&timed);
    const int skip = fields[3].toInt(&coded);
    entry.thumbnail = fields[4] == "-" ? QByteArray() : fields[4];
    entry.width = fields[5].toInt(&wide);
    entry.height = fields[6].toInt(&high);
    // The range is checked before the cast, since thumbnail_pass.cpp uses the reason as an index
    // into its counts.
    if (!sized || !timed || !coded || !wide || !high || skip < 0 || skip >= thumbnailSkipCount)
        return false;
    entry.skip = static_cast<ThumbnailSkip>(skip);
    // A name that could lead out of the folder is no name of ours.
    const bool named = entry.skip == ThumbnailSkip::None;
    // A file name must be there exactly when skip is None: code 0 with "-" fails, and so does code
    // 4 with a name. chopped(4) takes off ".jpg" and leaves the part that must be 32 digits.
    return named == !entry.thumbnail.isEmpty()
        && (!named || (entry.thumbnail.endsWith(".jpg") && isHexName(entry.thumbnail.chopped(4))));
}

}

const ManifestEntry *ThumbnailManifest::find(const QByteArray &key) const
{
    const auto at = std::lower_bound(entries.begin(), entries.end(), key,
                                     [](const ManifestEntry &entry, const QByteArray &k) { return entry.key < k; });
    // lower_bound stops at the first key not below the one sought, which may be a greater key or
    // the end. The pointer leads into entries and holds only until they change.
    return at != entries.end() && at->key == key ? &*at : nullptr;
}

QByteArray pictureKey(const QByteArray &path)
{
    return QCryptographicHash::hash(path, QCryptographicHash::Sha256).toHex().left(32);
}

ThumbnailManifest readThumbnailManifest(const QString &folder, const QByteArray &recipe)
{
    QFile file(QDir(folder).filePath(QString::fromLatin1(manifestFileName)));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QList<QByteArray> lines = file.readAll().split('\n');
    if (lines.isEmpty() || lines.first() != manifestMark + recipe)
        return {};
    ThumbnailManifest manifest;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        // The newline after the last entry leaves an empty piece at the end of the split.
        if (lines[i].isEmpty())
            continue;
        ManifestEntry entry;
        if (!parseEntry(lines[i], entry))
            return {};
        manifest.entries.push_back(std::move(entry));
    }
    std::sort(manifest.entries.begin(), manifest.entries.end(),
              [](const ManifestEntry &a, const ManifestEntry &b) { return a.key < b.key; });
    // After the sort equal keys stand side by side, so comparing neighbours finds every repeat.
    const auto twice = std::adjacent_find(manifest.entries.begin(), manifest.entries.end(),
                                          [](const ManifestEntry &a, const ManifestEntry &b) { return a.key == b.key; });
    if (twice != manifest.entries.end())
        return {};
    return manifest;
}

bool writeThumbnailManifest(const QString &folder, const ThumbnailManifest &manifest, const QByteArray &recipe,
                            QString &error)
{
    QByteArray text = manifestMark + recipe + '\n';
    for (const ManifestEntry &entry : manifest.entries) {
        text += entry.key + '\t' + QByteArray::number(entry.size) + '\t' + QByteArray::number(entry.modifiedNs) + '\t'
              + QByteArray::number(static_cast<int>(entry.skip)) + '\t'
              + (entry.thumbnail.isEmpty() ? QByteArrayLiteral("-") : entry.thumbnail) + '\t'
              + QByteArray::number(entry.width) + '\t' + QByteArray::number(entry.height) + '\n';
    }
    QSaveFile file(QDir(folder).filePath(QString::fromLatin1(manifestFileName)));
    // The new bytes stand under a temporary name until commit() renames them, so a failure before
    // that leaves the earlier manifest in place.
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size() || !file.commit()) {
        error = file.fileName() + QStringLiteral(": ") + file.errorString();
        return false;
    }
    return true;
}
