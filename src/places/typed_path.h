#pragma once
// The walk names folders by their absolute paths; findings name them as the
// user typed the directory, so that the paths are relative to the working
// folder when the typed one was: "photos/lake/location.info".

#include <QString>

class TypedPath {
public:
    explicit TypedPath(const QString &typedRoot);

    // `absolutePath` is the root as the walk names it, or a path below it.
    QString shown(const QString &absolutePath) const;
    // The same for a file in that folder.
    QString shownFile(const QString &absoluteFolder, const QString &fileName) const;

private:
    QString typedRoot;
    QString absoluteRoot;
};
