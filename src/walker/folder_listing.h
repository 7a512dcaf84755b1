#pragma once
// One read of one open folder, and the listings the walk needs from it: the
// default picture, the location files, the subfolders and the files a
// reporter asked for. Hidden entries (names beginning with ".") never
// count; links count as what they point to, and dangling ones not at all;
// entries that are neither files nor folders are left out. Names that are
// no valid UTF-8 are left out as well: they cannot be written back as the
// text the rest of the program holds.

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <dirent.h>

#include <vector>

struct FolderListing {
    // The smallest picture name in case-sensitive UTF-16 order; empty when none.
    QString defaultImage;
    // In the order of their lower-cased names, ties by the names themselves.
    std::vector<QByteArray> locationFiles;
    std::vector<QString> subfolders;
    // The files `wantedFile` took, in byte order.
    std::vector<QByteArray> wantedFiles;
};

// What a listing reads the folder's entries into: one for each walk, so
// that walks on several threads never share one.
struct ListingBuffer {
    alignas(dirent64) char bytes[1 << 16];
};

// Reads the folder just opened as `folderFd`, which stays open; a folder
// that cannot be read gives empty listings. `wantedFile` may be null.
FolderListing listFolder(int folderFd, ListingBuffer &buffer, bool (*wantedFile)(QByteArrayView name));

// Whether `name` ends in .jpg, .jpeg or .png, the pictures that may stand
// for a folder that names none, and whether it is location.info, both in
// any mix of capitals.
bool isDefaultImageName(QByteArrayView name);
bool isLocationFileName(QByteArrayView name);

// The order of the default picture: that of the UTF-16 code units of the
// decoded names, for two valid UTF-8 names.
bool precedesInUtf16(QByteArrayView left, QByteArrayView right);
