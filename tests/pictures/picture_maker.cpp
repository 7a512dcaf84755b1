/*
 * Drives command-line tools to draw, tag and convert small pictures for tests, and patches or cuts
 * the bytes itself where a test needs an odd file. The tools run through one helper that waits for
 * the end and turns a failure into a message in `error`. The steps are chained with &&, so the
 * first failure stops the rest and its message stays. Larger makers build on the smaller: a tagged
 * HEIC begins as a plain JPEG, which is tagged and then converted.
 */
#include "picture_maker.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <cmath>

namespace {

// Touches `error` only on failure, so a caller may pass the same string through a chain of steps.
bool runTool(const QString &program, const QStringList &arguments, QString &error)
{
    QProcess process;
    // Tools complain on standard error; merged, their complaints come with readAll() below.
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    // False from waitForFinished means the tool never started or ran past 60 seconds; the
    // destructor of `process` then kills one still running. The exit code counts only after a
    // normal exit, so that is checked first.
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        // A tool that could not start has no output, and errorString() is then what gives the
        // reason.
        error = program + QLatin1Char(' ') + arguments.join(QLatin1Char(' ')) + QStringLiteral(": ")
              + QString::fromLocal8Bit(process.readAll()) + process.errorString();
        return false;
    }
    return true;
}

// d/1 m/1 s/100 for an absolute value in degrees.
QString rationalDegrees(double degrees)
{
    // Rounded once, to hundredths of a second (360000 in a degree), before it is split, so the
    // seconds can never come out as 60. 48.2082 gives 17354952, hence 48/1 12/1 2952/100, which is
    // 29.52 seconds. The sign is dropped here; the hemisphere letter carries it.
    const long long hundredths = std::llround(std::fabs(degrees) * 360000.0);
    return QStringLiteral("%1/1 %2/1 %3/100").arg(hundredths / 360000).arg(hundredths / 6000 % 60).arg(hundredths % 6000);
}

}

QStringList gpsCommands(const QString &latitudeRef, const QString &latitude, const QString &longitudeRef,
                        const QString &longitude)
{
    return {QStringLiteral("set Exif.GPSInfo.GPSLatitudeRef ") + latitudeRef,
            QStringLiteral("set Exif.GPSInfo.GPSLatitude ") + latitude,
            QStringLiteral("set Exif.GPSInfo.GPSLongitudeRef ") + longitudeRef,
            QStringLiteral("set Exif.GPSInfo.GPSLongitude ") + longitude};
}

QStringList gpsCommands(double latitude, double longitude)
{
    // Zero counts as north and east. -33.5 becomes S with 33/1 30/1 0/100.
    return gpsCommands(latitude < 0 ? QStringLiteral("S") : QStringLiteral("N"), rationalDegrees(latitude),
                       longitude < 0 ? QStringLiteral("W") : QStringLiteral("E"), rationalDegrees(longitude));
}

// The size and seed stand before the plasma image because convert applies such settings to what it
// reads after them.
bool makePlainPicture(const QString &path, QString &error, const QString &pixels)
{
    // Seeded noise: pictures of real size, the same in every run.
    return runTool(QStringLiteral("convert"), {QStringLiteral("-seed"), QStringLiteral("7"), QStringLiteral("-size"),
                                               pixels, QStringLiteral("plasma:fractal"), path},
                   error);
}

bool tagPicture(const QString &path, const QStringList &exiv2Commands, QString &error)
{
    return tagPictures({path}, exiv2Commands, error);
}

bool tagPictures(const QStringList &paths, const QStringList &exiv2Commands, QString &error)
{
    // Without a command exiv2 would not modify but do its default action, so no tags means
    // untouched pictures and success.
    if (exiv2Commands.isEmpty())
        return true;
    // Each command gets its own -M and the order is kept; the paths follow once, after all of
    // them.
    QStringList arguments;
    for (const QString &command : exiv2Commands)
        arguments << QStringLiteral("-M") << command;
    return runTool(QStringLiteral("exiv2"), arguments << paths, error);
}

bool makeHeicFrom(const QString &jpegPath, const QString &heicPath, QString &error)
{
    return runTool(QStringLiteral("heif-enc"), {QStringLiteral("-q"), QStringLiteral("90"), QStringLiteral("-o"),
                                                heicPath, jpegPath},
                   error);
}

bool makeTaggedPicture(const QString &path, const QStringList &exiv2Commands, QString &error, const QString &pixels)
{
    if (!path.endsWith(QStringLiteral(".heic"), Qt::CaseInsensitive))
        return makePlainPicture(path, error, pixels) && tagPicture(path, exiv2Commands, error);
    // The whole name is kept, as in a.heic.source.jpg, so that an a.jpg in the same folder is not
    // overwritten.
    const QString jpeg = path + QStringLiteral(".source.jpg");
    const bool made = makePlainPicture(jpeg, error, pixels) && tagPicture(jpeg, exiv2Commands, error)
                   && makeHeicFrom(jpeg, path, error);
    // Removed after a failure too, so that a test scanning the folder does not find a picture it
    // did not ask for.
    QFile::remove(jpeg);
    return made;
}

bool makeCutHeic(const QString &jpegPath, const QString &cutPath, QString &error)
{
    // Past the file-type box and into the metadata box, which is what the
    // QuickTime reader stumbles on.
    constexpr qint64 cutAt = 347;
    const QString whole = cutPath + QStringLiteral(".whole.heic");
    if (!makeHeicFrom(jpegPath, whole, error))
        return false;
    QFile heic(whole);
    QFile cut(cutPath);
    // The size must exceed the cut, or the copy would be whole and not damaged. The byte count
    // from write() also catches a short read.
    const bool made = heic.open(QIODevice::ReadOnly) && heic.size() > cutAt && cut.open(QIODevice::WriteOnly)
                   && cut.write(heic.read(cutAt)) == cutAt;
    heic.remove();
    // File operations leave `error` alone, unlike the tools, so the message is set here.
    if (!made)
        error = QStringLiteral("could not cut a HEIC into ") + cutPath;
    return made;
}

bool makeRw2(const QString &path, const QByteArray &preview, QString &error)
{
    QStringList bytes;
    // exiv2 takes the bytes as decimal numbers: FF D8 becomes "255 216". Without the cast a signed
    // char would give -1 for FF. The whole preview travels in one command argument, so it has to
    // be small.
    for (const char byte : preview)
        bytes << QString::number(quint8(byte));
    // Tag 0x002e of the first IFD is the preview in RW2's own tag set.
    if (!runTool(QStringLiteral("convert"), {QStringLiteral("-size"), QStringLiteral("16x12"), QStringLiteral("gradient:"),
                                             QStringLiteral("-endian"), QStringLiteral("LSB"), QStringLiteral("tiff:") + path},
                 error)
        || !tagPicture(path, {QStringLiteral("set Exif.Image.0x002e Undefined ") + bytes.join(QLatin1Char(' '))}, error))
        return false;
    // The magic number changes last, since exiv2 must still take the file for a TIFF while it
    // writes the tag. Only the third byte differs: "II*" becomes "IIU". The seek is needed because
    // the check has read four bytes.
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite) || file.read(4) != QByteArray("II*\0", 4) || !file.seek(2)
        || file.write("\x55", 1) != 1) {
        error = path + QStringLiteral(": not a little-endian TIFF to make an RW2 of");
        return false;
    }
    return true;
}

bool makeSidecar(const QString &sidecarPath, const QStringList &exiv2Commands, QString &error)
{
    // The folder goes with everything in it on return, so the sidecar has to be copied out before
    // then.
    QTemporaryDir work;
    const QString picture = work.filePath(QStringLiteral("carrier.jpg"));
    // exiv2 -eX writes the picture's XMP to a sidecar named after it.
    const bool made = work.isValid() && makePlainPicture(picture, error) && tagPicture(picture, exiv2Commands, error)
                   && runTool(QStringLiteral("exiv2"), {QStringLiteral("-f"), QStringLiteral("-eX"), QStringLiteral("ex"), picture},
                              error);
    if (!made)
        return false;
    // QFile::copy refuses to overwrite, so an older sidecar has to go first.
    QFile::remove(sidecarPath);
    if (!QFile::copy(work.filePath(QStringLiteral("carrier.xmp")), sidecarPath)) {
        error = QStringLiteral("exiv2 wrote no sidecar for ") + sidecarPath;
        return false;
    }
    return true;
}

QString missingPictureTool()
{
    for (const char *tool : {"convert", "exiv2", "heif-enc"})
        if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
            return QString::fromLatin1(tool);
    return {};
}

BasePicture makeBasePicture(const QString &folder)
{
    // One of the three strings is filled on return: the skip reason, the error or the path.
    BasePicture base;
    if (const QString missing = missingPictureTool(); !missing.isEmpty()) {
        base.skipReason = missing + QStringLiteral(" is not installed (tools/run-tests installs it)");
        return base;
    }
    const QString path = folder + QStringLiteral("/base.jpg");
    if (makePlainPicture(path, base.error))
        base.path = path;
    return base;
}
