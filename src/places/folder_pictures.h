#pragma once
// The picture files of an open folder, by name: regular files and links to
// them whose extension is a picture format the pictures stage reads, hidden
// ones (".name") and names that are no valid UTF-8 left out, as the walk
// leaves them out. Sorted, so that every run sees them in one order.

#include <QByteArray>

#include <vector>

std::vector<QByteArray> picturesInFolder(int folderFd);
