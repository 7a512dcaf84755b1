#pragma once
// What the import needs of a location file that exists already, and how it
// writes one: the pictures and positions its lines hold, and its bytes kept
// whole with the new lines after them in its own line ending, replaced at
// once so that no reader ever sees half a file.

#include "files/replaced_file.h"
#include "places/picture_places.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

// The fourth fields and the coordinates of the file's place lines, read as
// geofold reads them, added to `held`.
void addPlacesHeldIn(const QByteArray &bytes, HeldPlaces &held);

// `existing` unchanged, a line end when its last line has none, then each
// line in the locale's encoding with a line end: "\r\n" when the file's
// first line ends so, else "\n".
QByteArray withLinesAppended(const QByteArray &existing, const QStringList &lines);

// The whole file `fileName` of the open folder `folderFd`; false with the
// system's reason in `error` when it cannot be read.
bool readWholeFileAt(int folderFd, const QByteArray &fileName, QByteArray &bytes, QString &error,
                     FileIdentity *identity = nullptr);

// Replaces `path` whole with `bytes` (files/replaced_file.h); false with
// the reason in `error`, the old file then untouched. With `expected`, only
// while the file is still what was read: else false with `changed` set.
bool writeFileAtomically(const QString &path, const QByteArray &bytes, QString &error,
                         const std::optional<FileIdentity> &expected = std::nullopt, bool *changed = nullptr);
