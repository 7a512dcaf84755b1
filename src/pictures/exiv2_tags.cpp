// Every exiv2 call of the program, written against exiv2 0.27 (Debian 12).
// We rely on: ImageFactory::open(path) and Image::readMetadata(), which read
// the metadata blocks only; ExifData/XmpData::findKey with ExifKey/XmpKey;
// the Value classes URationalValue, RationalValue (their value_ vectors) and
// LangAltValue (its value_ map); ExifParser::decode and XmpParser::decode for
// blocks taken from HEIF files; LogMsg::setLevel; Error::code(). In 0.28
// AutoPtr became UniquePtr, Error codes an enum class and long sizes size_t:
// this is the one file to change then. exiv2 reports failures by throwing;
// nothing thrown leaves this file.

#include "pictures/stored_metadata.h"

#include <exiv2/exiv2.hpp>

#include <string>

namespace {

void silenceLibrary()
{
    // Damaged pictures are counted in the summary, not narrated on stderr.
    static const bool silenced = [] {
        Exiv2::LogMsg::setLevel(Exiv2::LogMsg::mute);
        return true;
    }();
    (void)silenced;
}

QByteArray bytesOf(const std::string &text)
{
    return QByteArray(text.data(), static_cast<qsizetype>(text.size()));
}

template <typename RationalValue>
bool appendRationals(const Exiv2::Value &value, std::vector<StoredRational> &out)
{
    const auto *rationals = dynamic_cast<const RationalValue *>(&value);
    if (rationals == nullptr)
        return false;
    for (const auto &[numerator, denominator] : rationals->value_)
        out.push_back({static_cast<int64_t>(numerator), static_cast<int64_t>(denominator)});
    return true;
}

std::optional<std::vector<StoredRational>> coordinate(const Exiv2::ExifData &exif, const char *key)
{
    const auto found = exif.findKey(Exiv2::ExifKey(key));
    if (found == exif.end())
        return std::nullopt;
    std::vector<StoredRational> parts;
    // Some writers store signed rationals where unsigned ones belong.
    if (!appendRationals<Exiv2::URationalValue>(found->value(), parts))
        appendRationals<Exiv2::RationalValue>(found->value(), parts);
    return parts;
}

QByteArray exifText(const Exiv2::ExifData &exif, const char *key)
{
    const auto found = exif.findKey(Exiv2::ExifKey(key));
    return found == exif.end() ? QByteArray() : bytesOf(found->toString());
}

QByteArray xmpText(const Exiv2::XmpData &xmp, const char *key)
{
    const auto found = xmp.findKey(Exiv2::XmpKey(key));
    return found == xmp.end() ? QByteArray() : bytesOf(found->toString());
}

// The default language's text of a language alternative, else the first.
QByteArray xmpLanguageText(const Exiv2::XmpData &xmp, const char *key)
{
    const auto found = xmp.findKey(Exiv2::XmpKey(key));
    if (found == xmp.end())
        return {};
    const auto *alternatives = dynamic_cast<const Exiv2::LangAltValue *>(&found->value());
    if (alternatives == nullptr)
        return bytesOf(found->toString());
    if (alternatives->value_.empty())
        return {};
    const auto preferred = alternatives->value_.find("x-default");
    return bytesOf(preferred != alternatives->value_.end() ? preferred->second
                                                           : alternatives->value_.begin()->second);
}

void takeTags(const Exiv2::ExifData &exif, const Exiv2::XmpData &xmp, StoredMetadata &stored)
{
    stored.latitude = coordinate(exif, "Exif.GPSInfo.GPSLatitude");
    stored.longitude = coordinate(exif, "Exif.GPSInfo.GPSLongitude");
    stored.latitudeRef = exifText(exif, "Exif.GPSInfo.GPSLatitudeRef");
    stored.longitudeRef = exifText(exif, "Exif.GPSInfo.GPSLongitudeRef");
    stored.dateTimeOriginal = exifText(exif, "Exif.Photo.DateTimeOriginal");
    stored.dateTime = exifText(exif, "Exif.Image.DateTime");
    for (const char *key : {"Xmp.exif.DateTimeOriginal", "Xmp.photoshop.DateCreated", "Xmp.xmp.CreateDate"})
        stored.xmpDates.push_back(xmpText(xmp, key));
    stored.xmpTitle = xmpLanguageText(xmp, "Xmp.dc.title");
    stored.imageDescription = exifText(exif, "Exif.Image.ImageDescription");
}

StoredMetadata::Outcome outcomeOf(const Exiv2::Error &error)
{
    switch (error.code()) {
    case Exiv2::kerDataSourceOpenFailed:
    case Exiv2::kerFileOpenFailed:
        return StoredMetadata::Outcome::NotReadable;
    case Exiv2::kerFileContainsUnknownImageType:
    case Exiv2::kerMemoryContainsUnknownImageType:
    case Exiv2::kerUnsupportedImageType:
        return StoredMetadata::Outcome::NotAPicture;
    default:
        return StoredMetadata::Outcome::Damaged;
    }
}

StoredMetadata failed(StoredMetadata::Outcome outcome)
{
    StoredMetadata stored;
    stored.outcome = outcome;
    return stored;
}

}

StoredMetadata readStoredMetadata(int fd)
{
    silenceLibrary();
    // exiv2 0.27 opens files by path only; the descriptor's entry in /proc
    // names the very file we opened, however deep it lies.
    const std::string path = "/proc/self/fd/" + std::to_string(fd);
    try {
        const Exiv2::Image::AutoPtr image = Exiv2::ImageFactory::open(path);
        if (image.get() == nullptr)
            return failed(StoredMetadata::Outcome::NotAPicture);
        image->readMetadata();
        StoredMetadata stored;
        takeTags(image->exifData(), image->xmpData(), stored);
        return stored;
    } catch (const Exiv2::Error &error) {
        return failed(outcomeOf(error));
    } catch (...) {
        // bad_alloc on absurd sizes, range errors deep in a parser.
        return failed(StoredMetadata::Outcome::Damaged);
    }
}

StoredMetadata decodeStoredMetadata(const QByteArray &exifTiff, const QByteArray &xmpPacket)
{
    silenceLibrary();
    try {
        Exiv2::ExifData exif;
        if (!exifTiff.isEmpty()
            && Exiv2::ExifParser::decode(exif, reinterpret_cast<const Exiv2::byte *>(exifTiff.constData()),
                                         static_cast<uint32_t>(exifTiff.size()))
                   == Exiv2::invalidByteOrder)
            return failed(StoredMetadata::Outcome::Damaged);
        Exiv2::XmpData xmp;
        if (!xmpPacket.isEmpty()
            && Exiv2::XmpParser::decode(xmp, std::string(xmpPacket.constData(), xmpPacket.size())) != 0)
            return failed(StoredMetadata::Outcome::Damaged);
        StoredMetadata stored;
        takeTags(exif, xmp, stored);
        return stored;
    } catch (...) {
        return failed(StoredMetadata::Outcome::Damaged);
    }
}
