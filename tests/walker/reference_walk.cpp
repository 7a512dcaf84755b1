/*
 * Walks a folder tree depth first through Qt's own listings and gives the lines and records a walk
 * should produce. scan calls itself with one shared Context: it reads a folder's location files
 * first and then enters its subfolders, so lines and places grow in the order of the walk. The
 * chain holds the canonical paths of the folders now open, which stops a link from leading back
 * into one of them. referenceWalk must set the root and the kind of link before the first scan; it
 * turns the places into text afterwards.
 */
#include "reference_walk.h"

#include "walk_records.h"

#include "records/location_file_reader.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>

#include <algorithm>

namespace {

struct Context {
    QDir root;
    bool absoluteLinks = true;
    // Canonical paths from the start folder down to the current one, not all folders seen: a
    // folder reached twice by separate ways is scanned twice.
    QSet<QString> chain;
    QStringList lines;
    PlaceList places;
};

// Qt 6 lists a link to a pipe or a device as a file and as a folder; such
// entries are neither and never count.
QFileInfoList withoutOtherEntries(const QFileInfoList &entries)
{
    QFileInfoList kept;
    for (const QFileInfo &entry : entries) {
        if (!entry.isSymLink() || entry.isFile() || entry.isDir())
            kept.append(entry);
    }
    return kept;
}

// Qt leaves names that are equal once lower-cased in no fixed order; the
// walk orders them by the names themselves.
QFileInfoList withTiesOrdered(QFileInfoList entries)
{
    const auto lowerLess = [](const QFileInfo &left, const QFileInfo &right) {
        return left.fileName().toLower() < right.fileName().toLower();
    };
    // Checked before sorting, since the sort would hide that Qt's order was not the expected one.
    if (!std::is_sorted(entries.begin(), entries.end(), lowerLess))
        qWarning("QDir did not list in lower-cased name order");
    std::stable_sort(entries.begin(), entries.end(), [](const QFileInfo &left, const QFileInfo &right) {
        const int byLower = left.fileName().toLower().compare(right.fileName().toLower());
        return byLower != 0 ? byLower < 0 : left.fileName() < right.fileName();
    });
    return entries;
}

void scan(const QString &path, Context &context)
{
    QDir dir(path);
    const QString canonical = dir.canonicalPath();
    // The canonical path is empty for a folder that does not exist, and is already in the chain
    // when a link leads back up. The caller has added the folder's line by then.
    if (canonical.isEmpty() || context.chain.contains(canonical))
        return;
    context.chain.insert(canonical);

    const QStringList pictureFilters =
        QStringLiteral("*.jpg;*.JPG;*.Jpg;*.jpeg;*.JPEG;*.Jpeg;*.png;*.PNG;*.Png").split(QLatin1Char(';'));
    const QFileInfoList pictures = withoutOtherEntries(dir.entryInfoList(pictureFilters, QDir::Files, QDir::Name));
    // The first name in QDir::Name order, which tells capitals from small letters: "B.png" comes
    // before "a.jpg".
    const QString defaultImage = pictures.isEmpty() ? QString() : pictures.first().fileName();

    const QFileInfoList locationFiles = withTiesOrdered(
        withoutOtherEntries(dir.entryInfoList({QStringLiteral("location.info")}, QDir::Files, QDir::NoSort)));
    for (const QFileInfo &file : locationFiles) {
        context.lines.append(QStringLiteral("\t\tREAD:") + file.fileName());
        QString link = file.absolutePath();
        if (!context.absoluteLinks) {
            link = context.root.relativeFilePath(link);
            // The start folder relative to itself is "."; its link is an empty text instead.
            if (link == QLatin1String("."))
                link.clear();
        }
        LocationFileReading reading =
            readLocationFile(file.absolutePath() + QLatin1Char('/') + file.fileName(), link, defaultImage);
        context.places.appendBlock(std::move(reading.places));
    }

    const QFileInfoList folders = withTiesOrdered(withoutOtherEntries(dir.entryInfoList({}, QDir::Dirs, QDir::NoSort)));
    for (const QFileInfo &folder : folders) {
        if (folder.fileName() == QLatin1String(".") || folder.fileName() == QLatin1String(".."))
            continue;
        const QString folderPath = folder.absolutePath() + QLatin1Char('/') + folder.fileName();
        context.lines.append(QLatin1Char('\t') + folderPath);
        scan(folderPath, context);
    }
    // Taken out on the way back, so that a sibling link to this folder can enter it again.
    context.chain.remove(canonical);
}

}

ReferenceWalk referenceWalk(const QString &path, bool absoluteLinks)
{
    Context context;
    context.root = QDir(path);
    context.absoluteLinks = absoluteLinks;
    scan(path, context);
    ReferenceWalk walk;
    walk.lines = context.lines;
    for (const StoredPlace &place : context.places) {
        const LocationRecord record = place.record();
        walk.records.append(recordText(record.link, record.title,
                                       record.date.isNull() ? QString() : record.date.toString(Qt::ISODate),
                                       record.latitude, record.longitude, record.image));
    }
    return walk;
}
