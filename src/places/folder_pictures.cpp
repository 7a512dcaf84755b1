/*
 * Decides from a file's name whether import wants it, as a picture or as a sidecar, and parts a
 * listing into the two.
 */
#include "places/folder_pictures.h"

#include "pictures/picture_metadata.h"

#include <QStringDecoder>

bool isPictureToImport(QByteArrayView name)
{
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString decoded = utf8.decode(name);
    return !utf8.hasError() && isMetadataPictureName(decoded);
}

bool isListedForImport(QByteArrayView name)
{
    return isSidecarName(name) || isPictureToImport(name);
}

FolderPictures partedForImport(const std::vector<QByteArray> &listed)
{
    FolderPictures parted;
    // Whatever is no sidecar goes to the pictures without another check, so the names must have
    // passed isListedForImport before. Both lists keep the order of the listing.
    for (const QByteArray &name : listed)
        (isSidecarName(name) ? parted.sidecars : parted.pictures).push_back(name);
    return parted;
}
