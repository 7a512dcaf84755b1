#pragma once
// A file replaced whole: its new bytes go into a nameless file in the same
// folder, which takes the old one's place by one rename once complete and
// on disk, so that a reader or a crash sees the old file or the new one,
// never a part. The writers of one folder take turns (a lock on the folder,
// which ends with its holder), so that two runs at once cannot lose each
// other's file, and the one name by which the new file waits for its rename
// can be cleared by the next writer when a killed run left it behind.
// A symbolic link is followed: its target is replaced, the link stays. The
// new file keeps the old one's mode, and its owner and group where the
// system lets us give them.

#include <QFile>
#include <QString>

#include <sys/stat.h>
#include <sys/types.h>

#include <optional>

// What a file was when it was read, to tell whether it changed since.
struct FileIdentity {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    struct timespec modified {};
    bool exists = false;

    bool operator==(const FileIdentity &other) const;
};

// The identity of `path` now (following links); `exists` false when absent.
FileIdentity fileIdentity(const QString &path);
// The same of an open file.
FileIdentity openFileIdentity(int descriptor);

class ReplacedFile {
public:
    // The file to replace, or to make where there is none.
    explicit ReplacedFile(const QString &path);
    ~ReplacedFile();
    ReplacedFile(const ReplacedFile &) = delete;
    ReplacedFile &operator=(const ReplacedFile &) = delete;

    // Waits for the folder's other writers, then opens the new file. With
    // `expected`, fails with changedSinceRead() when the file is no longer
    // what was read, before anything is written.
    bool open(const std::optional<FileIdentity> &expected = std::nullopt);
    // The new file's bytes go here; valid between open() and commit().
    QFile &device() { return output; }
    int handle() const { return descriptor; }
    // Makes the new bytes durable and puts them in the file's place.
    bool commit();
    // Drops the new bytes; the old file stays. Also what the destructor does.
    void cancel();

    bool changedSinceRead() const { return changed; }
    QString errorString() const { return error; }

private:
    bool fail(int errorNumber);
    bool openNewFile(mode_t mode);
    void giveOwnership();
    void close();

    QByteArray folderPath;
    QByteArray name;
    QByteArray waitingName; // the new file's name between its link and its rename
    int folder = -1;
    int descriptor = -1;
    bool waitingNameMade = false; // the new file stands under waitingName
    bool changed = false;
    std::optional<struct stat> previous; // the file replaced, if any
    QFile output;
    QString error;
};

// Writes `bytes` as the whole new content of `path`.
bool replaceFileWith(const QString &path, const QByteArray &bytes, QString &error,
                     const std::optional<FileIdentity> &expected = std::nullopt, bool *changedSinceRead = nullptr);
