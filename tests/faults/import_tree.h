#pragma once
// A tree for import's fault tests: forty folders of three tagged copies of
// `basePicture` each, every other folder with a hand-written location file
// that import appends to.

#include <QString>

bool makeImportTree(const QString &root, const QString &basePicture);
