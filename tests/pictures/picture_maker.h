#pragma once
// Test pictures made with Debian's tools, independent of the reader under
// test: ImageMagick's convert draws a small JPEG or PNG, the exiv2 command
// sets its tags, heif-enc turns a tagged JPEG into a HEIC (it carries the
// EXIF and XMP blocks over). Each function says whether it worked, and why
// not in `error`.

#include <QString>
#include <QStringList>

// The exiv2 commands that tag a picture at a position given as EXIF stores
// it: hemisphere letters and "d/1 m/1 s/100" rationals.
QStringList gpsCommands(const QString &latitudeRef, const QString &latitude, const QString &longitudeRef,
                        const QString &longitude);
// The same from signed decimal degrees, for trees of many pictures.
QStringList gpsCommands(double latitude, double longitude);

// Format from the extension (.jpg, .png, .tif, .webp); `pixels` as
// "WIDTHxHEIGHT".
bool makePlainPicture(const QString &path, QString &error, const QString &pixels = QStringLiteral("16x12"));
bool tagPicture(const QString &path, const QStringList &exiv2Commands, QString &error);
// The same tags on many pictures, with one exiv2 run.
bool tagPictures(const QStringList &paths, const QStringList &exiv2Commands, QString &error);
bool makeHeicFrom(const QString &jpegPath, const QString &heicPath, QString &error);

// A picture of the format of `path`'s extension (.jpg, .png, .heic) with
// the given tags; a HEIC is made from a tagged JPEG beside it.
bool makeTaggedPicture(const QString &path, const QStringList &exiv2Commands, QString &error,
                       const QString &pixels = QStringLiteral("16x12"));

// The first boxes of a HEIC made from `jpegPath`, cut short as a damaged
// copy is: exiv2 takes them for a QuickTime video, and its reader of those
// never returns on them.
bool makeCutHeic(const QString &jpegPath, const QString &cutPath, QString &error);

// An RW2 file reduced to what exiv2 reads of one: a TIFF under RW2's magic
// number whose first IFD holds `preview` where the cameras that write RW2
// keep the JPEG preview that carries the picture's EXIF tags.
bool makeRw2(const QString &path, const QByteArray &preview, QString &error);

// An XMP sidecar file at `sidecarPath` holding the XMP tags that
// `exiv2Commands` set, written by exiv2 itself from a picture it tagged.
bool makeSidecar(const QString &sidecarPath, const QStringList &exiv2Commands, QString &error);

// Whether the three tools are installed, so that a test can skip clearly.
QString missingPictureTool();

// The plain JPEG that the import tests copy and tag, made once a test as
// base.jpg in `folder`.
struct BasePicture {
    QString path;       // empty when it was not made
    QString skipReason; // a tool is missing: the test cannot run here
    QString error;      // a tool failed
};
BasePicture makeBasePicture(const QString &folder);
