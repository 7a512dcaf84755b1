#pragma once
// Turns one location file into places: every line with at least three
// ";"-separated fields becomes a single-member group at the end of groupList.
// A file that does not open, and a line that is no place, add nothing.

#include <QByteArray>
#include <QString>

void readLocationFile(const QString &filePath, const QString &linkText, const QString &defaultImage);

// The same for the file `fileName` in the open folder `folderFd`, which the
// walker uses so that folders deeper than the longest path still read.
void readLocationFileAt(int folderFd, const QByteArray &fileName, const QString &linkText,
                        const QString &defaultImage);
