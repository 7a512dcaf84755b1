/*
 * Turns the walk's callbacks into a queue of events and prints findings from its front, so the
 * output keeps walk order whichever file is read first. Location files gather in a batch that goes
 * to the pool, or runs in place when there is none; a reader fills in the file's PendingCheck and
 * sets its flag. Each callback then takes the events that are ready and waits only when too many
 * files are queued. Counts, folder findings and the queue itself are touched by the walk's thread
 * alone. finish() must follow the last callback, or queued events and the last folder's findings
 * stay unprinted.
 */
#include "places/check_reporter.h"

#include "places/shown_text.h"
#include "text/console.h"
#include "text/local_encoding.h"

#include <QFile>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>

// The reader writes `result` first and `done` last; the walk's thread reads `result` only after it
// has seen `done` set. `submitted` belongs to the walk's thread and tells whether the file has
// left the batch.
struct PendingCheck {
    LocationFileCheck result;
    bool submitted = false;
    // An int, which waits on the futex itself: an atomic bool waits through
    // a shared mutex and condition, which all readers then contend for.
    std::atomic<int> done{0};
};

namespace {

constexpr std::size_t batchSize = 128;
// Files under way at most: each holds a descriptor of its folder.
constexpr std::size_t maxQueuedFiles = 512;

QString systemReason(int error)
{
    return error == 0 ? QStringLiteral("it went away") : QString::fromLocal8Bit(std::strerror(error));
}

}

// With one thread `readers` stays null, and submitBatch then reads each batch itself before it
// returns.
CheckReporter::CheckReporter(const TypedPath &paths, unsigned threads) : paths(paths)
{
    if (threads > 1)
        readers = std::make_unique<WorkPool>(threads, 2 * std::size_t(threads));
}

// Defined here because PendingCheck is incomplete in the header, and destroying the events'
// unique_ptr needs the whole type.
CheckReporter::~CheckReporter() = default;

void CheckReporter::report(const QString &shownPath, qsizetype line, const FindingText &text)
{
    QByteArray bytes = QFile::encodeName(shownText(shownPath));
    if (line > 0)
        bytes += ':' + QByteArray::number(line);
    bytes += text.severity == Severity::Error ? ": error: " : ": warning: ";
    bytes += toLocalEncoding(text.message);
    printLineBytes(bytes);
    ++(text.severity == Severity::Error ? totals.errors : totals.warnings);
}

void CheckReporter::fileChecked(const QString &shownPath, const LocationFileCheck &file)
{
    if (!file.opened) {
        const QString message = QStringLiteral("cannot read the location file: %1; its places are left out")
                                    .arg(systemReason(file.openError));
        // An unreadable file takes an index of its own, so its finding sorts in walk order, but it
        // does not count as read.
        folderFindings.push_back({folderFiles++, 0, shownPath, {Severity::Warning, message}});
        return;
    }
    ++totals.filesRead;
    totals.places += file.places;
    for (const LineFinding &finding : file.findings)
        folderFindings.push_back({folderFiles, finding.lineNumber, shownPath, describeLineFinding(finding)});
    for (const RepeatedPlace &repeat : file.repeats) {
        // All four texts go into one arg() call, which replaces in a single pass; with chained
        // calls a title holding "%3" would itself be filled in.
        const QString message = QStringLiteral("the same place as line %1 (%2 at %3,%4): the label lists it twice")
                                    .arg(QString::number(repeat.earlierLine), quoted(repeat.title),
                                         shownText(repeat.latitude), shownText(repeat.longitude));
        folderFindings.push_back({folderFiles, repeat.line, shownPath, {Severity::Warning, message}});
    }
    folderHasPicture = folderHasPicture || file.anyPicture;
    // Only the folder's first file with a place is remembered; the warning about missing pictures
    // is shown at that line.
    if (firstPlaceFile.isEmpty() && file.firstPlaceLine > 0) {
        firstPlaceFile = shownPath;
        firstPlaceFileIndex = folderFiles;
        firstPlaceLine = file.firstPlaceLine;
    }
    ++folderFiles;
}

// Closes the folder listed last: adds the warning about missing pictures if it applies, prints the
// findings in order and resets the state for the next folder. With nothing collected it prints
// nothing, so calling it twice in a row does no harm.
void CheckReporter::settleFolder()
{
    if (!firstPlaceFile.isEmpty() && !folderHasPicture)
        folderFindings.push_back({firstPlaceFileIndex, firstPlaceLine, firstPlaceFile,
                                  {Severity::Warning, QStringLiteral("no place of this folder has a picture, and the "
                                                                     "folder holds no .jpg, .jpeg or .png: its labels "
                                                                     "show no thumbnail")}});
    std::stable_sort(folderFindings.begin(), folderFindings.end(), [](const Finding &left, const Finding &right) {
        return left.file != right.file ? left.file < right.file : left.line < right.line;
    });
    for (const Finding &finding : folderFindings)
        report(finding.shownPath, finding.line, finding.text);
    folderFindings.clear();
    folderFiles = 0;
    // The index and line of the first place need no reset, as they are read only while this path
    // is set.
    firstPlaceFile.clear();
    folderHasPicture = false;
}

void CheckReporter::handle(WalkEvent &event)
{
    switch (event.kind) {
    case WalkEvent::Kind::EnteringFolder:
        settleFolder();
        break;
    case WalkEvent::Kind::FolderListed:
        settleFolder();
        // Must come after settleFolder, which judges the previous folder by this flag and then
        // clears it.
        folderHasPicture = event.folderHasPicture;
        break;
    case WalkEvent::Kind::FolderUnreadable:
        // Printed at once instead of joining the folder's findings. The event holds an absolute
        // path, so it is converted here; a location file's path was converted when it was queued.
        report(paths.shown(event.path), 0,
               {Severity::Warning, QStringLiteral("cannot read the folder: %1; the places below it are left out")
                                       .arg(systemReason(event.error))});
        break;
    case WalkEvent::Kind::LocationFile:
        fileChecked(event.path, event.file->result);
        break;
    }
}

void CheckReporter::submitBatch()
{
    if (batch.empty())
        return;
    // Has to happen before the batch is moved into the job below.
    for (FileJob &job : batch)
        job.check->submitted = true;
    const auto run = [jobs = std::move(batch)] {
        for (const FileJob &job : jobs) {
            job.check->result = checkLocationFile(job.folderFd, job.fileName, job.link, job.defaultImage);
            ::close(job.folderFd);
            job.check->done.store(1, std::memory_order_release);
            job.check->done.notify_one();
        }
    };
    // A moved-from vector has an unspecified state; clear() makes it surely empty for the next
    // files.
    batch.clear();
    if (readers)
        readers->submit(run);
    else
        run();
}

// Handles the events at the front whose files are read; waits for the
// front one while more than `keepFiles` files are queued.
void CheckReporter::takeEvents(std::size_t keepFiles)
{
    while (!events.empty()) {
        WalkEvent &front = events.front();
        if (front.file) {
            // The acquire pairs with the reader's release store, so the whole result is visible
            // once the flag reads 1.
            if (!front.file->done.load(std::memory_order_acquire)) {
                // With a limit of 512, an unread front file lets the walk go on while 512 are
                // queued and makes it wait at 513.
                if (filesQueued <= keepFiles)
                    return;
                // A file still in the batch has no reader, so waiting for it without submitting
                // would never end.
                if (!front.file->submitted)
                    submitBatch();
                front.file->done.wait(0, std::memory_order_acquire);
            }
            --filesQueued;
        }
        // Handled before it is popped, since `front` refers into the queue.
        handle(front);
        events.pop_front();
    }
}

void CheckReporter::enteringFolder(const QString &path)
{
    events.push_back({WalkEvent::Kind::EnteringFolder, path, false, nullptr});
    takeEvents(maxQueuedFiles);
}

void CheckReporter::folderListed(const ListedFolder &folder)
{
    events.push_back({WalkEvent::Kind::FolderListed, folder.path, !folder.defaultImage.isEmpty(), nullptr});
    takeEvents(maxQueuedFiles);
}

void CheckReporter::folderSkipped(const SkippedFolder &folder)
{
    // A link back to a folder being walked is no mistake.
    if (folder.reason == FolderSkip::OnChain)
        return;
    events.push_back({WalkEvent::Kind::FolderUnreadable, folder.path, false, nullptr, folder.error});
    takeEvents(maxQueuedFiles);
}

void CheckReporter::readingLocationFile(const ListedFolder &folder, const QByteArray &fileName)
{
    WalkEvent &event = events.emplace_back(WalkEvent{WalkEvent::Kind::LocationFile,
                                                     paths.shownFile(folder.path, QFile::decodeName(fileName)), false,
                                                     std::make_unique<PendingCheck>()});
    PendingCheck *check = event.file.get();
    ++filesQueued;
    // The walk may close the folder's descriptor before a reader comes to the file.
    const int folderFd = ::fcntl(folder.fd, F_DUPFD_CLOEXEC, 0);
    // Without a descriptor no job is made; the check is marked done right away with the error, or
    // takeEvents would wait for a reader that never comes.
    if (folderFd < 0) {
        check->result.openError = errno;
        check->done.store(1, std::memory_order_release);
    } else {
        batch.push_back({check, folderFd, fileName, folder.link, folder.defaultImage});
        if (batch.size() >= batchSize)
            submitBatch();
    }
    takeEvents(maxQueuedFiles);
}

// The order matters: the last batch may hold fewer than 128 files and has to be sent, a limit of 0
// then waits for every queued file, and only after that is the last folder complete.
void CheckReporter::finish()
{
    submitBatch();
    takeEvents(0);
    settleFolder();
}
