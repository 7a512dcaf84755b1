#pragma once
// Which of a folder's files import reads as pictures: those whose
// extension is a picture format the pictures stage reads. The walk's
// listing (WalkOptions::wantedFile) takes them and the XMP sidecars that
// may go with them; it leaves out hidden names and names that are no valid
// UTF-8, and gives them sorted, so that every run sees them in one order.

#include <QByteArray>
#include <QByteArrayView>

#include <vector>

bool isPictureToImport(QByteArrayView name);
bool isListedForImport(QByteArrayView name);

// A listing's names parted into pictures and sidecars, each in byte order.
struct FolderPictures {
    std::vector<QByteArray> pictures;
    std::vector<QByteArray> sidecars;
};
FolderPictures partedForImport(const std::vector<QByteArray> &listed);
