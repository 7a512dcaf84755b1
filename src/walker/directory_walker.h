#pragma once
// Walks a folder and everything below it, depth first, reading every
// location file with the folder's default picture and printing progress.

#include <QString>

void scanDirectory(const QString &path);
