#pragma once
// The groups' labels, labels/<n>.js for the groups from labelsPerFile * n
// on: geofoldLabels(first group, [entries]), each entry the group's entry of
// the marker script, byte for byte, with the site's links.

#include "records/place_groups.h"
#include "script/entry_bytes.h"
#include "script/marker_script.h"

#include <QString>

#include <cstddef>

constexpr std::size_t labelsPerFile = 256;

// Writes every group's label; `options` say how the links are written,
// `thumbnails` (when not null) what stands for each picture.
bool writeLabelFiles(const QString &versionFolder, const PlaceGroups &groups, const MarkerScriptOptions &options,
                     const LabelThumbnails *thumbnails, QString &problem);
