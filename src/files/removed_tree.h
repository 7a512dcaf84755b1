#pragma once
// A folder removed with all it holds, through file descriptors: each folder
// is opened relative to its parent and never through a symbolic link, so a
// link in the tree is removed itself and what it points to stays whole,
// and no entry is looked at beyond the type its folder lists for it.

#include <QString>

// Removes `path` and, when it is a folder, everything below it; `path`
// itself is removed, not followed, when it is a symbolic link. Goes on past
// what it cannot remove and returns why the first such entry stayed (its
// path and the system's reason); empty when all is gone. An entry that
// vanished meanwhile, `path` included, is no failure.
QString removeTree(const QString &path);
