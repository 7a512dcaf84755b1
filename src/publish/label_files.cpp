#include "publish/label_files.h"

#include "publish/data_file.h"
#include "publish/work_queue.h"
#include "script/entry_bytes.h"

#include <QDir>

bool writeLabelFiles(const QString &versionFolder, const PlaceGroups &groups, const MarkerScriptOptions &options,
                     const LabelThumbnails *thumbnails, QString &problem)
{
    const QString folder = versionFolder + QStringLiteral("/labels");
    if (!QDir().mkpath(folder)) {
        problem = QStringLiteral("cannot make the folder ") + folder;
        return false;
    }
    const LabelMonthNames months = labelMonthNames();
    const std::vector<QByteArray> folders = escapedFolders(groups.places, options, options.threads);
    const EntryBytesBuilder::Context context{options, months, folders, thumbnails};
    const GroupsView view = groups.view();
    const std::size_t fileCount = (groups.groupCount() + labelsPerFile - 1) / labelsPerFile;

    FirstProblem failure;
    forEachItem(fileCount, options.threads, [&](std::size_t file) {
        if (failure.known())
            return;
        const std::size_t firstGroup = file * labelsPerFile;
        const std::size_t endGroup = std::min(firstGroup + labelsPerFile, groups.groupCount());
        const std::size_t memberBegin = firstGroup == 0 ? 0 : groups.groupEnds[firstGroup - 1];
        const std::size_t memberEnd = groups.groupEnds[endGroup - 1];
        QByteArray bytes = "geofoldLabels(" + QByteArray::number(qulonglong(firstGroup)) + ",[\n";
        EntryBytesBuilder(context, view).appendMembers(bytes, memberBegin, memberEnd);
        bytes += "]);\n";
        QString fileProblem;
        if (!writeWholeFile(QStringLiteral("%1/%2.js").arg(folder).arg(file), bytes, fileProblem))
            failure.set(fileProblem);
    });
    if (failure.known()) {
        problem = failure.text();
        return false;
    }
    return true;
}
