#pragma once
// Turns the walk of `import` into location files: for each folder, the
// places of its geotagged pictures that no line of its location files
// stands for yet (see picture_places.h), appended to its first location
// file or written to a new "location.info" (nothing at all when there are
// none), or with --dry-run only printed. Lines on standard output say
// what was written; what cannot be read or written, or is in another
// encoding than the locale's, is named on standard error, and with
// --verbose every picture skipped. With tracks, the pictures without a
// position of their own are placed on them (track_placement.h), and the
// folders wait until the tracks are read.

#include "files/replaced_file.h"
#include "options/meld_distance.h"
#include "pictures/picture_metadata.h"
#include "places/import_progress.h"
#include "places/picture_places.h"
#include "places/track_files.h"
#include "places/track_placement.h"
#include "places/typed_path.h"
#include "walker/directory_walker.h"

#include <QByteArray>
#include <QSet>
#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>
#include <deque>
#include <vector>

struct ImportSettings {
    PlaceGrouping grouping = PlaceGrouping::Clusters;
    double meldDistanceKm = defaultMeldDistanceKm;
    bool dryRun = false;
    bool verbose = false; // every skipped picture named on standard error
    TracksBeingRead *tracks = nullptr; // none without --track
    ClockSettings clock;
};

struct ImportCounts {
    std::int64_t folders = 0;
    std::int64_t picturesRead = 0;
    std::int64_t geotagged = 0;
    std::int64_t alreadyListed = 0;  // geotagged, in a cluster that a line stands for
    std::int64_t nearListed = 0;     // geotagged, in a cluster near a place that a line holds
    std::int64_t unwritableNames = 0; // geotagged, but no line can name the file
    std::array<std::int64_t, pictureSkipCount> skipped{};
    std::int64_t placedByTracks = 0;
    std::array<std::int64_t, trackMissCount> trackMissed{};
    std::int64_t filesCreated = 0;
    std::int64_t filesExtended = 0;
    std::int64_t filesFailed = 0;     // could not be read or written
    std::int64_t filesOtherEncoding = 0; // not in the locale's encoding: left alone
    std::int64_t filesChanged = 0;       // changed by someone else twice while import added to them: left alone
    std::int64_t foldersUnreadable = 0;
};

class ImportReporter : public WalkReporter {
public:
    // Reads a large folder's pictures on `threads` threads.
    ImportReporter(const TypedPath &paths, const ImportSettings &settings, ImportProgress &progress,
                   unsigned threads)
        : paths(paths), settings(settings), progress(progress), threadCount(threads)
    {
    }

    void folderListed(const ListedFolder &folder) override;
    void folderSkipped(const SkippedFolder &folder) override;
    void readingLocationFile(const ListedFolder &folder, const QByteArray &fileName) override;
    // After the walk: writes what the last folder gives.
    void finish();

    const ImportCounts &counts() const { return totals; }
    // "time zone in photos/trip: +02:00 from --time-zone", a line a folder
    // whose pictures were looked up on the tracks.
    const QStringList &zoneLines() const { return zones; }

private:
    struct Folder {
        QString path;
        std::vector<FolderPicture> pictures; // geotagged, with writable names
        std::vector<FolderPicture> withoutPosition; // to place on the tracks, with writable names
        QString locationFile;                // the first one's name; empty when it has none
        QByteArray existingBytes;            // of that file
        FileIdentity existingIdentity;       // of that file when it was read
        HeldPlaces heldInOthers;             // what its other location files hold
        QString unreadableFile;              // a location file that did not read, and why
        QString whyUnreadable;
    };

    void printResult(const QString &line);
    void printProblem(const QString &message);
    void readPictures(const ListedFolder &listed);
    void takePicture(const QByteArray &name, const PictureMetadata &metadata);
    void nameSkipped(const QByteArray &name, const QString &reason);
    bool isInLocalEncoding(const QString &shownFile);
    void settleFolder();
    void settleWaitingFolders(bool waitForTracks);
    void settle(Folder &settled);
    bool tracksFailed() const;
    void placeOnTracks();
    enum class Written { Yes, Failed, ChangedSinceRead };
    Written writePlaces(const std::vector<PlaceLine> &places);
    bool readChosenFileAgain();

    const TypedPath &paths;
    const ImportSettings &settings;
    ImportProgress &progress;
    ImportCounts totals;
    Folder folder;
    bool haveFolder = false;
    std::deque<Folder> waiting; // listed, not yet settled: the tracks are being read
    QStringList zones;
    unsigned threadCount;
};
