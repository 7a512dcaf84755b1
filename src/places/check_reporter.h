#pragma once
// Turns the walk of `check` into finding lines on standard output,
// "PATH:LINE: error: MESSAGE" or "PATH:LINE: warning: MESSAGE", file by
// file in walk order and line order within a file. Besides what the reader
// finds line by line it finds what takes more than one line: a place listed
// twice in a file, a folder whose places have no picture at all, and folders
// and location files that cannot be read (these without a line number).

#include "places/finding_messages.h"
#include "places/typed_path.h"
#include "walker/directory_walker.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <vector>

struct CheckCounts {
    std::int64_t filesRead = 0;
    std::int64_t places = 0;
    std::int64_t errors = 0;
    std::int64_t warnings = 0;
};

class CheckReporter : public WalkReporter {
public:
    explicit CheckReporter(const TypedPath &paths) : paths(paths) {}

    void enteringFolder(const QString &path) override;
    void folderListed(const ListedFolder &folder) override;
    void readingLocationFile(const ListedFolder &folder, const QByteArray &fileName) override;
    void locationFileRead(const ReadLocationFile &file) override;
    // After the walk: what is still pending about the last folder.
    void finish();

    const CheckCounts &counts() const { return totals; }

private:
    // A finding about a location file of the folder listed last; they are
    // printed together, file by file in line order, once the folder is done.
    struct Finding {
        int file = 0; // the folder's location files counted from 0
        qsizetype line = 0;
        QString shownPath;
        FindingText text;
    };

    void report(const QString &shownPath, qsizetype line, const FindingText &text);
    void collectFindings(const LocationFileReading &reading);
    void settlePending();
    void settleFolder();

    const TypedPath &paths;
    CheckCounts totals;
    QString folderEntered;    // entered but not listed yet: unreadable, or a loop
    QString fileBeingRead;    // absolute path of a file announced but not read yet
    QString shownFileBeingRead;

    // The folder listed last.
    std::vector<Finding> folderFindings;
    int folderFiles = 0;
    bool folderHasPicture = false;
    QString firstPlaceFile;   // shown path; empty while the folder has no place
    int firstPlaceFileIndex = 0;
    qsizetype firstPlaceLine = 0;
};
