#pragma once
// Walks a folder and everything below it, depth first, reads every location
// file with the folder's default picture, and yields the places in walk
// order: a folder's places before those of its subfolders, subfolders in
// the order of their names. The walk prints nothing; it tells a reporter
// each folder it is about to enter, each folder it lists or skips, and each
// location file it comes to.

#include "records/location_file_reader.h"
#include "records/place_groups.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <vector>

// Who reads the location files.
enum class LocationFileReaders {
    // The walk, on its own thread, one file after another.
    WalkThread,
    // The walk's thread for small files, `readingThreads` threads of a pool
    // for the larger ones while the walk goes on; the places still come in
    // walk order.
    ReadingPool,
    // The reporter: the walk reads none and yields no places. The reporter
    // is told of each file (readingLocationFile) and may read it, while the
    // call lasts, with readLocationFileAt in the folder's descriptor, with
    // the folder's link and default picture, checking its lines if it will.
    Reporter,
};

struct WalkOptions {
    // Links are the folders' absolute paths, or their paths below `linkRoot`.
    bool absoluteLinks = true;
    // The folder relative links are made against; empty for the scan root.
    QString linkRoot{};
    LocationFileReaders readers = LocationFileReaders::WalkThread;
    // For ReadingPool only.
    unsigned readingThreads = 1;
    // Which of a folder's other files the reporter wants named in
    // ListedFolder::files (regular files and links to them, not hidden,
    // with valid UTF-8 names); none when null.
    bool (*wantedFile)(QByteArrayView name) = nullptr;
};

// A folder the walk has opened and listed; valid while the call lasts.
struct ListedFolder {
    int fd;                      // open for reading
    const QString &path;         // its absolute path as walked
    const QString &link;         // the link text its places carry
    const QString &defaultImage; // empty when the folder has no picture
    // The names WalkOptions::wantedFile took, in byte order.
    const std::vector<QByteArray> &files;
};

// Why the walk did not enter a folder it was about to enter.
enum class FolderSkip {
    // It, or a folder above it that the walk had to open again, did not
    // open; `error` says why.
    Unreadable,
    // A folder being walked (reached by a link back to itself or to one
    // above it): entering it would never end.
    OnChain,
    // Listed as a folder, it was a file by the time it was entered (`error`
    // is ENOTDIR), or a folder above it had been replaced (`error` is 0).
    NotAFolderAnyMore,
};

struct SkippedFolder {
    const QString &path; // its absolute path as walked
    FolderSkip reason;
    int error = 0;
};

class WalkReporter {
public:
    virtual ~WalkReporter() = default;
    // A subfolder about to be entered (the scan root is not reported); it is
    // then either listed or skipped.
    virtual void enteringFolder(const QString &path) { (void)path; }
    virtual void folderListed(const ListedFolder &folder) { (void)folder; }
    // A folder the walk does not enter, the scan root among them.
    virtual void folderSkipped(const SkippedFolder &folder) { (void)folder; }
    // Before the file is opened: it may then turn out unreadable.
    virtual void readingLocationFile(const ListedFolder &folder, const QByteArray &fileName)
    {
        (void)folder;
        (void)fileName;
    }
};

PlaceList scanDirectory(const QString &path, const WalkOptions &options, WalkReporter &reporter);
