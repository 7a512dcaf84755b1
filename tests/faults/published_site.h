#pragma once
// What the fault tests compare of a published site.

#include "support/folder_snapshot.h"

#include <QString>
#include <QStringList>

Snapshot visibleSite(const QString &site);
// The version folders under data/.
QStringList versionFolders(const QString &site);
