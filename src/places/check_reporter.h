#pragma once
// Turns the walk of `check` into finding lines on standard output,
// "PATH:LINE: error: MESSAGE" or "PATH:LINE: warning: MESSAGE", file by
// file in walk order and line order within a file. The walk reads no file
// itself: each location file is read with line checks on one of `threads`
// threads while the walk goes on, and its findings are printed in walk order
// all the same. Besides what the reader finds line by line it finds what
// takes more than one line: a place listed twice in a file, a folder whose
// places have no picture at all, and folders and location files that cannot
// be read (these without a line number).

#include "parallel/work_pool.h"
#include "places/finding_messages.h"
#include "places/location_file_check.h"
#include "places/typed_path.h"
#include "walker/directory_walker.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

struct CheckCounts {
    std::int64_t filesRead = 0;
    std::int64_t places = 0;
    std::int64_t errors = 0;
    std::int64_t warnings = 0;
};

// One location file being read and checked on a reader thread.
struct PendingCheck;

class CheckReporter : public WalkReporter {
public:
    CheckReporter(const TypedPath &paths, unsigned threads);
    ~CheckReporter() override;

    void enteringFolder(const QString &path) override;
    void folderListed(const ListedFolder &folder) override;
    void folderSkipped(const SkippedFolder &folder) override;
    void readingLocationFile(const ListedFolder &folder, const QByteArray &fileName) override;
    // After the walk: waits for the files still being read and prints the rest.
    void finish();

    const CheckCounts &counts() const { return totals; }

private:
    // What the walk told, kept in its order until the files before it are read.
    struct WalkEvent {
        enum class Kind { EnteringFolder, FolderListed, FolderUnreadable, LocationFile } kind;
        QString path;            // the folder's absolute path, or the file's path as shown
        bool folderHasPicture = false;
        std::unique_ptr<PendingCheck> file;
        int error = 0;           // why the folder did not open
    };

    // A finding about a location file of the folder listed last; they are
    // printed together, file by file in line order, once the folder is done.
    struct Finding {
        int file = 0; // the folder's location files counted from 0
        qsizetype line = 0;
        QString shownPath;
        FindingText text;
    };

    // A file waiting to be read, with a descriptor of its folder of its own.
    struct FileJob {
        PendingCheck *check;
        int folderFd;
        QByteArray fileName;
        QString link;
        QString defaultImage;
    };

    void submitBatch();
    void takeEvents(std::size_t keepFiles);
    void handle(WalkEvent &event);
    void fileChecked(const QString &shownPath, const LocationFileCheck &file);
    void report(const QString &shownPath, qsizetype line, const FindingText &text);
    void settleFolder();

    const TypedPath &paths;
    CheckCounts totals;
    std::deque<WalkEvent> events;
    std::size_t filesQueued = 0;
    // Files are handed to the readers a batch at a time: one file is too
    // little work to be worth waking a thread for.
    std::vector<FileJob> batch;
    // After the events: destroyed first, it waits for the jobs that fill them.
    std::unique_ptr<WorkPool> readers;

    // The folder listed last.
    std::vector<Finding> folderFindings;
    int folderFiles = 0;
    bool folderHasPicture = false;
    QString firstPlaceFile; // shown path; empty while the folder has no place
    int firstPlaceFileIndex = 0;
    qsizetype firstPlaceLine = 0;
};
