#include "places/import_reporter.h"

#include "parallel/ordered_work.h"
#include "places/counted.h"
#include "places/folder_pictures.h"
#include "places/location_file_update.h"
#include "places/shown_text.h"
#include "records/utf8_text.h"
#include "text/console.h"
#include "text/guessed_encoding.h"
#include "text/local_encoding.h"

#include <QDir>
#include <QFile>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace {

const QString newFileName = QStringLiteral("location.info");

}

// The progress line goes first, so that every line stands on its own.
void ImportReporter::printResult(const QString &line)
{
    progress.clear();
    printLine(line);
}

void ImportReporter::printProblem(const QString &message)
{
    progress.clear();
    printErrorLine(QStringLiteral("geofold-places import: ") + message);
}

void ImportReporter::folderListed(const ListedFolder &listed)
{
    settleFolder();
    folder = Folder{};
    folder.path = listed.path;
    haveFolder = true;
    ++totals.folders;
    // Tracks that did not read end the import: its pictures would be in vain.
    if (!tracksFailed())
        readPictures(listed);
}

bool ImportReporter::tracksFailed() const
{
    return settings.tracks != nullptr && settings.tracks->ready() && !settings.tracks->tracks().error.isEmpty();
}

// With tracks a picture without a usable position of its own, but with
// metadata, may still be placed: it is counted once it is, or is not.
static bool mayBePlacedOnTracks(PictureSkip skip)
{
    return skip == PictureSkip::NoGps || skip == PictureSkip::ZeroDenominator || skip == PictureSkip::BadGps
        || skip == PictureSkip::NullPosition;
}

// "photos/mixed/nogps.jpg: no GPS position"
void ImportReporter::nameSkipped(const QByteArray &name, const QString &reason)
{
    if (!settings.verbose)
        return;
    progress.clear();
    printErrorLine(shownText(paths.shownFile(folder.path, textFromUtf8(name))) + QStringLiteral(": ") + reason);
}

void ImportReporter::takePicture(const QByteArray &name, const PictureMetadata &metadata)
{
    ++totals.picturesRead;
    if (settings.tracks != nullptr && mayBePlacedOnTracks(metadata.skip)) {
        const QString fileName = textFromUtf8(name);
        if (isWritablePictureName(fileName)) {
            folder.withoutPosition.push_back({fileName, metadata});
        } else {
            ++totals.unwritableNames;
            nameSkipped(name, unwritableNameText());
        }
    } else if (!metadata.hasPosition()) {
        ++totals.skipped[static_cast<size_t>(metadata.skip)];
        nameSkipped(name, pictureSkipText(metadata.skip));
    } else {
        ++totals.geotagged;
        const QString fileName = textFromUtf8(name);
        if (isWritablePictureName(fileName)) {
            folder.pictures.push_back({fileName, metadata});
        } else {
            ++totals.unwritableNames;
            nameSkipped(name, unwritableNameText());
        }
    }
    if ((totals.picturesRead & 255) == 0)
        progress.update(totals.folders, totals.picturesRead);
}

void ImportReporter::readPictures(const ListedFolder &listed)
{
    const FolderPictures parted = partedForImport(listed.files);
    const std::vector<QByteArray> &names = parted.pictures;
    // Pictures go to the threads in runs, at least four runs a thread: one
    // picture alone is too little work to be worth handing over, and a
    // folder of a few dozen is read on this thread sooner than threads start.
    constexpr size_t run = 16;
    const size_t runs = (names.size() + run - 1) / run;
    const unsigned threads = unsigned(std::clamp<size_t>(runs / 4, 1, threadCount));
    doInOrder<std::vector<PictureMetadata>>(
        runs, threads, 4 * size_t(threads),
        [&](size_t index) {
            std::vector<PictureMetadata> read;
            for (size_t picture = index * run; picture < std::min(names.size(), (index + 1) * run); ++picture)
                read.push_back(readPictureMetadataAt(listed.fd, names[picture], &parted.sidecars));
            return read;
        },
        [&](size_t index, const std::vector<PictureMetadata> &read) {
            for (size_t offset = 0; offset < read.size(); ++offset)
                takePicture(names[index * run + offset], read[offset]);
            return true;
        });
    progress.update(totals.folders, totals.picturesRead);
}

void ImportReporter::readingLocationFile(const ListedFolder &listed, const QByteArray &fileName)
{
    // Only a folder with pictures to add needs its files' bytes.
    if ((folder.pictures.empty() && folder.withoutPosition.empty()) || !folder.unreadableFile.isEmpty())
        return;
    QByteArray bytes;
    QString error;
    FileIdentity identity;
    const QString name = QFile::decodeName(fileName);
    if (!readWholeFileAt(listed.fd, fileName, bytes, error, &identity)) {
        folder.unreadableFile = name;
        folder.whyUnreadable = error;
        return;
    }
    if (folder.locationFile.isEmpty()) {
        folder.locationFile = name;
        folder.existingBytes = std::move(bytes);
        folder.existingIdentity = identity;
    } else {
        addPlacesHeldIn(bytes, folder.heldInOthers);
    }
}

// The file to add to, read again after someone else changed it.
bool ImportReporter::readChosenFileAgain()
{
    const QString name = folder.locationFile.isEmpty() ? newFileName : folder.locationFile;
    const QString path = folder.path + QLatin1Char('/') + name;
    const int folderFd = ::open(QFile::encodeName(folder.path).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folderFd < 0)
        return false;
    QByteArray bytes;
    QString error;
    FileIdentity identity;
    const bool read = readWholeFileAt(folderFd, QFile::encodeName(name), bytes, error, &identity);
    const bool gone = !read && errno == ENOENT;
    ::close(folderFd);
    if (!read && !gone)
        return false;
    // A file removed meanwhile is made anew; one made meanwhile is added to.
    folder.locationFile = gone ? QString() : name;
    folder.existingBytes = gone ? QByteArray() : bytes;
    folder.existingIdentity = gone ? FileIdentity{} : identity;
    return true;
}

void ImportReporter::folderSkipped(const SkippedFolder &skipped)
{
    // A link back to a folder being walked is no mistake.
    if (skipped.reason == FolderSkip::OnChain)
        return;
    settleFolder();
    ++totals.foldersUnreadable;
    printProblem(QStringLiteral("cannot read folder '%1': %2; its pictures are left out")
                     .arg(shownText(paths.shown(skipped.path)), QString::fromLocal8Bit(std::strerror(skipped.error))));
}

void ImportReporter::settleFolder()
{
    if (!haveFolder)
        return;
    haveFolder = false;
    if (folder.pictures.empty() && folder.withoutPosition.empty())
        return;
    waiting.push_back(std::move(folder));
    settleWaitingFolders(false);
}

// In walk order, once the tracks are read: until then the folders wait, so
// that the tracks are read while the walk goes on.
void ImportReporter::settleWaitingFolders(bool waitForTracks)
{
    if (settings.tracks != nullptr && !waitForTracks && !settings.tracks->ready())
        return;
    if (settings.tracks != nullptr && !settings.tracks->tracks().error.isEmpty()) {
        waiting.clear();
        return;
    }
    for (; !waiting.empty(); waiting.pop_front())
        settle(waiting.front());
}

void ImportReporter::settle(Folder &settled)
{
    // What follows reads and writes the folder in `folder`.
    folder = std::move(settled);
    if (!folder.unreadableFile.isEmpty()) {
        ++totals.filesFailed;
        printProblem(QStringLiteral("cannot read '%1': %2; nothing is added to the folder")
                         .arg(shownText(paths.shownFile(folder.path, folder.unreadableFile)), folder.whyUnreadable));
        return;
    }
    if (settings.tracks != nullptr)
        placeOnTracks();
    // Someone may change the file between its reading and its replacing: the
    // lines are then worked out again from what it holds now, once.
    for (int attempt = 1;; ++attempt) {
        HeldPlaces held = folder.heldInOthers;
        addPlacesHeldIn(folder.existingBytes, held);
        const FolderPlaces found = placesOfPictures(folder.pictures, held, QDir(folder.path).dirName(),
                                                    settings.grouping, settings.meldDistanceKm);
        const Written written = found.places.empty() ? Written::Yes : writePlaces(found.places);
        if (written == Written::ChangedSinceRead) {
            if (attempt < 2 && readChosenFileAgain())
                continue;
            ++totals.filesChanged;
            printProblem(QStringLiteral("'%1' changed while import added to it: nothing is added to it; import again")
                             .arg(shownText(paths.shownFile(folder.path, folder.locationFile.isEmpty()
                                                                            ? newFileName
                                                                            : folder.locationFile))));
            return;
        }
        totals.alreadyListed += found.picturesListed;
        totals.nearListed += found.picturesNearHeld;
        if (settings.dryRun && found.picturesNearHeld > 0)
            printResult(QStringLiteral("%1: %2 left out, near a place it holds")
                            .arg(shownText(paths.shownFile(folder.path, folder.locationFile)),
                                 counted(found.picturesNearHeld, "picture", "pictures")));
        return;
    }
}

// Lines in the locale's encoding after lines in another would leave a file
// that no one encoding reads: such a file is named, with how to convert it.
bool ImportReporter::isInLocalEncoding(const QString &shownFile)
{
    if (isValidInLocalEncoding(folder.existingBytes))
        return true;
    const GuessedEncoding guessed = guessedEncoding(folder.existingBytes);
    ++totals.filesOtherEncoding;
    printProblem(QStringLiteral("'%1' is not in the locale's encoding (%2), it seems to be in %3: nothing is added to "
                                "it; convert it (iconv -f %4 -t %5) and import again")
                     .arg(shownFile, localEncodingName(), guessed.name, guessed.iconvName, localEncodingForIconv()));
    return false;
}

ImportReporter::Written ImportReporter::writePlaces(const std::vector<PlaceLine> &places)
{
    const bool creating = folder.locationFile.isEmpty();
    const QString name = creating ? newFileName : folder.locationFile;
    const QString shown = shownText(paths.shownFile(folder.path, name));
    QStringList lines;
    for (const PlaceLine &place : places)
        lines.append(placeLineText(place));
    const QString placeCount = counted(qsizetype(lines.size()), "place", "places");
    if (!creating && !isInLocalEncoding(shown))
        return Written::Failed;

    if (settings.dryRun) {
        printResult(creating ? QStringLiteral("%1: would be created with %2").arg(shown, placeCount)
                             : QStringLiteral("%1: would get %2 more").arg(shown, placeCount));
        for (const QString &line : lines)
            printResult(QStringLiteral("  ") + shownText(line));
    } else {
        QString error;
        bool changed = false;
        if (!writeFileAtomically(folder.path + QLatin1Char('/') + name, withLinesAppended(folder.existingBytes, lines),
                                 error, folder.existingIdentity, &changed)) {
            if (changed)
                return Written::ChangedSinceRead;
            ++totals.filesFailed;
            printProblem(QStringLiteral("cannot write '%1': %2").arg(shown, error));
            return Written::Failed;
        }
        printResult(creating ? QStringLiteral("%1: created with %2").arg(shown, placeCount)
                             : QStringLiteral("%1: %2 added").arg(shown, placeCount));
    }
    ++(creating ? totals.filesCreated : totals.filesExtended);
    return Written::Yes;
}

void ImportReporter::placeOnTracks()
{
    const TrackPlacement placed = ::placeOnTracks(settings.tracks->tracks().positions, settings.clock,
                                                  std::move(folder.withoutPosition), folder.pictures);
    totals.placedByTracks += placed.placed;
    for (const auto &[name, miss] : placed.misses) {
        ++totals.trackMissed[size_t(miss)];
        nameSkipped(name.toUtf8(), trackMissText(miss));
    }
    if (!placed.zoneNote.isEmpty())
        zones.append(QStringLiteral("time zone in %1: %2").arg(shownText(paths.shown(folder.path)), placed.zoneNote));
}

void ImportReporter::finish()
{
    settleFolder();
    settleWaitingFolders(true);
    progress.clear();
}
