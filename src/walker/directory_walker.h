#pragma once
// Walks a folder and everything below it, depth first, reads every location
// file with the folder's default picture, and yields the places in walk
// order: a folder's places before those of its subfolders, subfolders in
// the order of their names. The walk prints nothing; it tells a reporter
// each folder it is about to enter and each location file it reads.

#include "records/location_file_reader.h"
#include "records/place_groups.h"

#include <QByteArray>
#include <QString>

struct WalkOptions {
    // Links are the folders' absolute paths, or their paths below `linkRoot`.
    bool absoluteLinks = true;
    // The folder relative links are made against; empty for the scan root.
    QString linkRoot;
    // Whether the location files' lines are checked (see LineChecks).
    LineChecks lineChecks = LineChecks::Off;
    // With more than one, the location files are read on that many other
    // threads while the walk goes on; the places still come in walk order,
    // but then the reporter is not told of each file's reading (no
    // locationFileRead), and the lines are not checked.
    unsigned readingThreads = 1;
    // Off: the walk reads no location file itself and yields no places; the
    // reporter is told of each file (readingLocationFile) and may read it,
    // while the call lasts, with readLocationFileAt in the folder's
    // descriptor, with the folder's link and default picture.
    bool readLocationFiles = true;
};

// A folder the walk has opened and listed; valid while the call lasts.
struct ListedFolder {
    int fd;                      // open for reading
    const QString &path;         // its absolute path as walked
    const QString &link;         // the link text its places carry
    const QString &defaultImage; // empty when the folder has no picture
};

// A location file just read, in the folder `folder`.
struct ReadLocationFile {
    const ListedFolder &folder;
    const QByteArray &fileName;
    const LocationFileReading &reading;
};

class WalkReporter {
public:
    virtual ~WalkReporter() = default;
    // A subfolder about to be entered (the scan root is not reported); it may
    // then turn out unreadable, or already on the current chain of folders.
    virtual void enteringFolder(const QString &path) { (void)path; }
    virtual void folderListed(const ListedFolder &folder) { (void)folder; }
    // Before the file is opened: it may then turn out unreadable.
    virtual void readingLocationFile(const ListedFolder &folder, const QByteArray &fileName)
    {
        (void)folder;
        (void)fileName;
    }
    virtual void locationFileRead(const ReadLocationFile &file) { (void)file; }
};

PlaceList scanDirectory(const QString &path, const WalkOptions &options, WalkReporter &reporter);
