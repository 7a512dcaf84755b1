#pragma once
// A file store held in memory: folders and files by their whole paths,
// nothing on the disk but what copyFromDisk reads. For publishing a site
// many times a second where the files themselves do not matter, only what
// publish writes, reads and removes. Paths are taken as they are given
// ("a/b", never "a//b" or "a/./b"); every folder above one is there.

#include "files/file_store.h"

#include <map>
#include <mutex>

class MemoryFiles : public FileStore {
public:
    bool makeFolders(const QString &path) override;
    bool writeNewFile(const QString &path, QByteArrayView bytes, QString &problem) override;
    bool copyFromDisk(const QString &from, const QString &to) override;
    bool replaceFile(const QString &path, const QByteArray &bytes, QString &problem) override;
    std::optional<QByteArray> readFile(const QString &path, qint64 limit) override;
    bool exists(const QString &path) override;
    QStringList foldersIn(const QString &path) override;
    QString removeTree(const QString &path) override;
    bool flush(const QString &path, QString &problem) override;
    std::unique_ptr<FolderLock> lockFolder(const QString &path, const std::function<void()> &waiting,
                                           QString &problem) override;

    // The names of the files and folders in `path`, by name, and of any
    // folder something below `path` stands in.
    QStringList namesIn(const QString &path);

    // Everything it holds, packed into one array, and the store emptied;
    // and the store made again from such an array. A fuzz target keeps its
    // site between inputs so, in one allocation: libFuzzer looks for a leak
    // in every input that allocates more than it frees.
    QByteArray takePacked();
    void unpack(const QByteArray &packed);

private:
    // A file's bytes, or none for a folder.
    using Entry = std::optional<QByteArray>;

    bool isFolder(const QString &path) const;
    bool makeFoldersHeld(const QString &path);
    bool putNewFile(const QString &path, QByteArray bytes, QString &problem);
    QStringList namesBelow(const QString &path, bool foldersOnly);

    std::mutex entriesLock;
    // In path order, so that what is below a folder follows it at once.
    std::map<QString, Entry> entries;
    // One lock for every folder: publish locks one folder a site.
    std::mutex folderLock;
};
