#pragma once
// Which of a folder's files import reads as pictures, for the walk's
// listing (WalkOptions::wantedFile): those whose extension is a picture
// format the pictures stage reads. The listing leaves out hidden names and
// names that are no valid UTF-8, and gives them sorted, so that every run
// sees them in one order.

#include <QByteArrayView>

bool isPictureToImport(QByteArrayView name);
