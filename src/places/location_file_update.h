#pragma once
// What the import needs of a location file that exists already, and how it
// writes one: the pictures its lines name, and its bytes kept whole with
// the new lines after them, replaced at once so that no reader ever sees
// half a file.

#include <QByteArray>
#include <QSet>
#include <QString>
#include <QStringList>

// The fourth fields of the file's place lines, read as geofold reads them.
QSet<QString> picturesNamedIn(const QByteArray &bytes);

// `existing` unchanged, a line feed when its last line has none, then each
// line in the locale's encoding with a line feed.
QByteArray withLinesAppended(const QByteArray &existing, const QStringList &lines);

// The whole file `fileName` of the open folder `folderFd`; false with the
// system's reason in `error` when it cannot be read.
bool readWholeFileAt(int folderFd, const QByteArray &fileName, QByteArray &bytes, QString &error);

// Replaces `path` whole with `bytes` (files/replaced_file.h); false with
// the reason in `error`, the old file then untouched.
bool writeFileAtomically(const QString &path, const QByteArray &bytes, QString &error);
