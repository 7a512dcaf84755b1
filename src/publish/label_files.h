#pragma once
// The groups' labels, labels/<n>.js for the groups from labelsPerFile * n
// on: geofoldLabels(first group, [entries]), each entry the group's entry of
// the marker script, byte for byte, with the site's links.

#include "files/file_store.h"
#include "records/place_groups.h"
#include "script/entry_bytes.h"
#include "script/marker_script.h"

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <vector>

constexpr std::size_t labelsPerFile = 256;

// The bytes of each label file, made on any thread once made ready.
class LabelFileMaker {
public:
    LabelFileMaker(const PlaceGroups &groups, const MarkerScriptOptions &options, const LabelThumbnails *thumbnails);
    std::size_t fileCount() const;
    QByteArray bytesOf(std::size_t file) const;

private:
    const PlaceGroups &groups;
    const LabelMonthNames months;
    const std::vector<QByteArray> folders;
    const EntryBytesBuilder::Context context;
    const GroupsView view;
};

// Writes every group's label; `options` say how the links are written,
// `thumbnails` (when not null) what stands for each picture.
bool writeLabelFiles(FileStore &files, const QString &versionFolder, const PlaceGroups &groups,
                     const MarkerScriptOptions &options, const LabelThumbnails *thumbnails, QString &problem);
