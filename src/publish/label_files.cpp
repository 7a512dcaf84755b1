/*
 * Writes the groups' labels as numbered script files of a fixed number of groups. LabelFileMaker
 * prepares the month names, folders and view once, and its const bytesOf then builds single files
 * from them on several threads. After a failure the files not yet begun are skipped, and the first
 * problem is handed back.
 */
#include "publish/label_files.h"

#include "publish/data_file.h"
#include "publish/work_queue.h"
#include "script/entry_bytes.h"

LabelFileMaker::LabelFileMaker(const PlaceGroups &groups, const MarkerScriptOptions &options,
                               const LabelThumbnails *thumbnails)
    : groups(groups)
    , months(labelMonthNames())
    , folders(escapedFolders(groups.places, options, options.threads))
    , context{options, months, folders, thumbnails}
    , view(groups.view())
{
}

std::size_t LabelFileMaker::fileCount() const
{
    // Rounds up: 257 groups need two files, and no groups need none.
    return (groups.groupCount() + labelsPerFile - 1) / labelsPerFile;
}

QByteArray LabelFileMaker::bytesOf(std::size_t file) const
{
    const std::size_t firstGroup = file * labelsPerFile;
    // The last file may be short: of 300 groups, file 1 holds 256 to 299. `file` must be below
    // fileCount(), or `endGroup` falls behind `firstGroup`.
    const std::size_t endGroup = std::min(firstGroup + labelsPerFile, groups.groupCount());
    const std::size_t memberBegin = firstGroup == 0 ? 0 : groups.groupEnds[firstGroup - 1];
    const std::size_t memberEnd = groups.groupEnds[endGroup - 1];
    QByteArray bytes = "geofoldLabels(" + QByteArray::number(qulonglong(firstGroup)) + ",[\n";
    EntryBytesBuilder(context, view).appendMembers(bytes, memberBegin, memberEnd);
    bytes += "]);\n";
    return bytes;
}

bool writeLabelFiles(FileStore &files, const QString &versionFolder, const PlaceGroups &groups,
                     const MarkerScriptOptions &options, const LabelThumbnails *thumbnails, QString &problem)
{
    const QString folder = versionFolder + QStringLiteral("/labels");
    if (!files.makeFolders(folder)) {
        problem = QStringLiteral("cannot make the folder ") + folder;
        return false;
    }
    const LabelFileMaker maker(groups, options, thumbnails);
    FirstProblem failure;
    forEachItem(maker.fileCount(), options.threads, [&](std::size_t file) {
        if (failure.known())
            return;
        QString fileProblem;
        if (!files.writeNewFile(QStringLiteral("%1/%2.js").arg(folder).arg(file), maker.bytesOf(file), fileProblem))
            failure.set(fileProblem);
    });
    if (failure.known()) {
        problem = failure.text();
        return false;
    }
    return true;
}
