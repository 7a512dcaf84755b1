#include "files/file_store.h"

#include "files/removed_tree.h"
#include "files/replaced_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

QString writeFailure(const QString &path, int error)
{
    return QStringLiteral("cannot write %1: %2").arg(path, QString::fromLocal8Bit(std::strerror(error)));
}

class DiskLock : public FolderLock {
public:
    explicit DiskLock(int descriptor)
        : descriptor(descriptor)
    {
    }
    ~DiskLock() override { ::close(descriptor); }

private:
    int descriptor;
};

class DiskFiles : public FileStore {
public:
    bool makeFolders(const QString &path) override { return QDir().mkpath(path); }

    bool writeNewFile(const QString &path, QByteArrayView bytes, QString &problem) override
    {
        // One open, the writes and one close: the site has tens of thousands of
        // files, and every further call on each is paid in the kernel.
        const int descriptor =
            ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (descriptor < 0) {
            problem = writeFailure(path, errno);
            return false;
        }
        const char *at = bytes.data();
        qsizetype left = bytes.size();
        while (left > 0) {
            const ssize_t written = ::write(descriptor, at, std::size_t(left));
            if (written < 0 && errno == EINTR)
                continue;
            if (written <= 0) {
                // A write of none with bytes left is a full disk that said nothing.
                const int error = written < 0 ? errno : ENOSPC;
                ::close(descriptor);
                problem = writeFailure(path, error);
                return false;
            }
            at += written;
            left -= written;
        }
#if defined(SYNC_FILE_RANGE_WRITE)
        // The disk writes start now, while the rest of the site is made, and
        // not all at the flush before the switch. Only a hint: where it fails,
        // the flush does the work.
        ::sync_file_range(descriptor, 0, 0, SYNC_FILE_RANGE_WRITE);
#endif
        if (::close(descriptor) != 0 && errno != EINTR) {
            problem = writeFailure(path, errno);
            return false;
        }
        return true;
    }

    bool copyFromDisk(const QString &from, const QString &to) override
    {
        return QDir().mkpath(QFileInfo(to).path()) && QFile::copy(from, to);
    }

    bool replaceFile(const QString &path, const QByteArray &bytes, QString &problem) override
    {
        ReplacedFile file(path);
        if (!file.open() || file.device().write(bytes) != bytes.size() || !file.device().flush() || !file.commit()) {
            problem = QStringLiteral("cannot write %1: %2")
                          .arg(path, file.errorString().isEmpty() ? file.device().errorString() : file.errorString());
            file.cancel();
            return false;
        }
        return true;
    }

    std::optional<QByteArray> readFile(const QString &path, qint64 limit) override
    {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return std::nullopt;
        return limit < 0 ? file.readAll() : file.read(limit);
    }

    bool exists(const QString &path) override { return QFileInfo::exists(path); }

    QStringList foldersIn(const QString &path) override
    {
        return QDir(path).entryList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot);
    }

    QString removeTree(const QString &path) override { return ::removeTree(path); }

    // syncfs: the whole file system of `path`, as the site's files may be
    // many more than one could sync each.
    bool flush(const QString &path, QString &problem) override
    {
        const int folder = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        const bool flushed = folder >= 0 && ::syncfs(folder) == 0;
        if (folder >= 0)
            ::close(folder);
        if (!flushed)
            problem = QStringLiteral("cannot flush the site's files to the disk: ")
                    + QString::fromLocal8Bit(strerror(errno));
        return flushed;
    }

    // flock on the folder itself, which ends with the descriptor.
    std::unique_ptr<FolderLock> lockFolder(const QString &path, const std::function<void()> &waiting,
                                           QString &problem) override
    {
        const int descriptor = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (descriptor < 0) {
            problem = QStringLiteral("cannot open %1: %2").arg(path, QString::fromLocal8Bit(strerror(errno)));
            return nullptr;
        }
        auto lock = std::make_unique<DiskLock>(descriptor);
        if (::flock(descriptor, LOCK_EX | LOCK_NB) == 0)
            return lock;
        if (errno == EWOULDBLOCK) {
            waiting();
            int locked;
            do
                locked = ::flock(descriptor, LOCK_EX);
            while (locked != 0 && errno == EINTR);
            if (locked == 0)
                return lock;
        }
        problem = QStringLiteral("cannot lock %1: %2").arg(path, QString::fromLocal8Bit(strerror(errno)));
        return nullptr;
    }
};

}

FileStore &diskFiles()
{
    static DiskFiles files;
    return files;
}
