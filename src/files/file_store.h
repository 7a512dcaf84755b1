#pragma once
// What publish does to a file system, in one place, so that a site can be
// written somewhere other than the disk: into memory, where a fuzz target
// publishes thousands of sites a second without paying the kernel for
// every file and folder. The disk's store is the one publish uses unless
// told otherwise. Every call may come from several threads at once.

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

// Held while it lives; gone with its holder, a killed one included.
class FolderLock {
public:
    virtual ~FolderLock() = default;
};

class FileStore {
public:
    virtual ~FileStore() = default;

    // Makes `path` and every folder above it that is missing. True when
    // `path` is a folder afterwards.
    virtual bool makeFolders(const QString &path) = 0;
    // Writes `bytes` as the file `path`, which must not exist yet. False,
    // with the reason in `problem`, when it could not be written whole.
    virtual bool writeNewFile(const QString &path, QByteArrayView bytes, QString &problem) = 0;
    // Copies the disk's file `from` as the new file `to`, making the
    // folders above it first.
    virtual bool copyFromDisk(const QString &from, const QString &to) = 0;
    // Puts `bytes` in place of the file `path` (or makes it) at once, so a
    // reader sees the old file or the new one, never a part.
    virtual bool replaceFile(const QString &path, const QByteArray &bytes, QString &problem) = 0;
    // The first `limit` bytes of the file `path` (all of it when `limit` is
    // negative), none when it cannot be read.
    virtual std::optional<QByteArray> readFile(const QString &path, qint64 limit) = 0;
    virtual bool exists(const QString &path) = 0;
    // The names of the folders in `path`, hidden ones too, by name.
    virtual QStringList foldersIn(const QString &path) = 0;
    // Removes `path` and all below it, never following a symbolic link;
    // empty when all is gone, else why the first entry that stayed did.
    virtual QString removeTree(const QString &path) = 0;
    // Makes everything written so far under `path` durable.
    virtual bool flush(const QString &path, QString &problem) = 0;
    // Waits for the lock on the folder `path` (calling `waiting` first when
    // another holds it); none, with the reason, when it cannot be taken.
    virtual std::unique_ptr<FolderLock> lockFolder(const QString &path, const std::function<void()> &waiting,
                                                   QString &problem) = 0;
};

// The files on the disk, one store for the whole program.
FileStore &diskFiles();
