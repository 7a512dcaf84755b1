#pragma once
// The trees of the fault tests.

#include <QString>

// Forty folders of three tagged copies of `basePicture` each, every other
// folder with a hand-written location file that import appends to.
bool makeImportTree(const QString &root, const QString &basePicture);

// `folders` folders f0, f1, ... below `root`, each with a location file of
// `places` dated places, spread out so that they meld into many groups.
bool makePlaceTree(const QString &root, int folders, int places);
