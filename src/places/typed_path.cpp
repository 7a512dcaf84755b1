/*
 * Gives a walked path back in the user's terms by cutting the absolute root off its front and
 * joining the rest to the root as typed.
 */
#include "places/typed_path.h"

#include <QDir>

namespace {

QString joined(const QString &folder, const QString &below)
{
    // The root itself stays as typed, with no slash added.
    if (below.isEmpty())
        return folder;
    return folder.endsWith(QLatin1Char('/')) ? folder + below : folder + QLatin1Char('/') + below;
}

}

// The walk makes the root absolute in this way and adds "/" and the
// subfolders' names to it.
TypedPath::TypedPath(const QString &typedRoot)
    : typedRoot(typedRoot),
      absoluteRoot(QDir::cleanPath(QDir::isAbsolutePath(typedRoot)
                                       ? typedRoot
                                       : QDir::currentPath() + QLatin1Char('/') + typedRoot))
{
}

QString TypedPath::shown(const QString &absolutePath) const
{
    if (!absolutePath.startsWith(absoluteRoot))
        return absolutePath;
    // With "photos" typed in /home, "/home/photos/lake" leaves "/lake"; under the root "/" the
    // rest has no slash to drop.
    QString below = absolutePath.mid(absoluteRoot.size());
    if (below.startsWith(QLatin1Char('/')))
        below.remove(0, 1);
    return joined(typedRoot, below);
}

QString TypedPath::shownFile(const QString &absoluteFolder, const QString &fileName) const
{
    return joined(shown(absoluteFolder), fileName);
}
