#include "pictures/camera_default_titles.h"

#include <QString>

#include <array>

namespace {

// The texts in their folded form: lower case, without blanks. Each was seen
// in pictures straight from a camera, in the description or the XMP title.
constexpr std::array cameraDefaults = {
    u"sonydsc",                 // SONY DSC
    u"olympusdigitalcamera",    // OLYMPUS DIGITAL CAMERA
    u"digitalcamera",           // DIGITAL CAMERA
    u"minoltadigitalcamera",    // MINOLTA DIGITAL CAMERA
    u"konicaminoltadigitalcamera",
    u"kodakdigitalstillcamera", // KODAK Digital Still Camera
    u"samsungdigitalcamera",
    u"samsungcamerapictures",
    u"exif_jpeg_picture",       // Exif_JPEG_PICTURE, from many phones
    u"default",
};

QString folded(QStringView text)
{
    QString result;
    result.reserve(text.size());
    for (const QChar character : text)
        if (!character.isSpace() && character != QChar(0))
            result.append(character.toCaseFolded());
    return result;
}

}

bool isCameraDefaultTitle(QStringView text)
{
    const QString key = folded(text);
    if (key.isEmpty())
        return true;
    for (const char16_t *known : cameraDefaults)
        if (key == QStringView(known))
            return true;
    return false;
}
