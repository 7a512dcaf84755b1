#pragma once
// One read of one open folder, and the three listings the walk needs from
// it: the default picture, the location files and the subfolders. Hidden
// entries (names beginning with ".") never count; links count as what they
// point to, and dangling ones not at all; entries that are neither files nor
// folders are left out. Names that are no valid UTF-8 are left out as well:
// they cannot be written back as the text the rest of the program holds.

#include <QByteArray>
#include <QString>

#include <vector>

struct FolderListing {
    // The smallest picture name in case-sensitive UTF-16 order; empty when none.
    QString defaultImage;
    // In the order of their lower-cased names, ties by the names themselves.
    std::vector<QByteArray> locationFiles;
    std::vector<QString> subfolders;
};

// Reads the folder just opened as `folderFd`, which stays open; a folder
// that cannot be read gives empty listings.
FolderListing listFolder(int folderFd);

// Whether `name` ends in .jpg, .jpeg or .png, and whether it is
// location.info, both in any mix of capitals.
bool isPictureName(QByteArrayView name);
bool isLocationFileName(QByteArrayView name);

// The order of the default picture: that of the UTF-16 code units of the
// decoded names, for two valid UTF-8 names.
bool precedesInUtf16(QByteArrayView left, QByteArrayView right);
