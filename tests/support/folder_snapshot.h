#pragma once
// Every file and folder below a root, files with their bytes and folders as
// a mark (so that a folder left behind shows too), to compare a tree before
// and after a run, and to lay it out again as it was.

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QStringList>

using Snapshot = QMap<QString, QByteArray>; // path below the root -> bytes
extern const QByteArray folderMark;

Snapshot snapshot(const QString &root);
// Empties `root` and makes what `entries` holds there.
bool restore(const QString &root, const Snapshot &entries);
// The entries that differ, and those of `wanted` missing from `got`.
QStringList differences(const Snapshot &got, const Snapshot &wanted);
