/*
 * Reads a folder tree into a map sorted by relative path, writes such a map back to disk, and
 * compares two of them. Folders carry folderMark in place of bytes, which is how restore tells
 * them from files.
 */
#include "support/folder_snapshot.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

const QByteArray folderMark = QByteArrayLiteral("<folder>");

Snapshot snapshot(const QString &root)
{
    Snapshot entries;
    QDirIterator walk(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                      QDirIterator::Subdirectories);
    const QDir base(root);
    while (walk.hasNext()) {
        const QString path = walk.next();
        const QString relative = base.relativeFilePath(path);
        if (walk.fileInfo().isDir()) {
            entries.insert(relative, folderMark);
            continue;
        }
        QFile file(path);
        entries.insert(relative, file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArrayLiteral("<unreadable>"));
    }
    return entries;
}

bool restore(const QString &root, const Snapshot &entries)
{
    // removeRecursively also succeeds when the root does not exist, so a deleted tree can be laid
    // out again.
    if (!QDir(root).removeRecursively() || !QDir().mkpath(root))
        return false;
    for (auto entry = entries.begin(); entry != entries.end(); ++entry) {
        const QString path = root + QLatin1Char('/') + entry.key();
        if (entry.value() == folderMark) {
            if (!QDir().mkpath(path))
                return false;
            continue;
        }
        QFile file(path);
        // The parent folder is made first, since opening a file for writing does not create it.
        if (!QDir().mkpath(QFileInfo(path).path()) || !file.open(QIODevice::WriteOnly)
            || file.write(entry.value()) != entry.value().size())
            return false;
    }
    return true;
}

// With got {a: 1, b: 2} and wanted {b: 3, c: 4} the result is "a", "b", "c (missing)"; equal
// snapshots give an empty list.
QStringList differences(const Snapshot &got, const Snapshot &wanted)
{
    QStringList names;
    for (auto entry = got.begin(); entry != got.end(); ++entry) {
        if (wanted.value(entry.key(), QByteArrayLiteral("<absent>")) != entry.value())
            names << entry.key();
    }
    for (auto entry = wanted.begin(); entry != wanted.end(); ++entry) {
        if (!got.contains(entry.key()))
            names << entry.key() + QStringLiteral(" (missing)");
    }
    return names;
}
