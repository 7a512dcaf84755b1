#include "places/check_reporter.h"

#include "places/shown_text.h"
#include "text/console.h"
#include "text/local_encoding.h"

#include <QFile>
#include <QHash>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

namespace {

// Why the path does not open now, or an empty text if it does (then the walk
// left it for another reason: a folder already on the chain, or a race).
QString openProblem(const QString &path, int flags)
{
    const int fd = ::open(QFile::encodeName(path).constData(), flags | O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (fd >= 0) {
        ::close(fd);
        return QString();
    }
    return QString::fromLocal8Bit(std::strerror(errno));
}

// The same place twice is the same title, date and coordinates; the picture
// may differ, the label lists the place twice all the same.
QString placeKey(const LocationRecord &place)
{
    return place.title + QChar(0) + QString::number(place.date.toJulianDay()) + QChar(0) + place.latitude.trimmed()
           + QChar(0) + place.longitude.trimmed();
}

}

void CheckReporter::report(const QString &shownPath, qsizetype line, const FindingText &text)
{
    QByteArray bytes = QFile::encodeName(shownText(shownPath));
    if (line > 0)
        bytes += ':' + QByteArray::number(line);
    bytes += text.severity == Severity::Error ? ": error: " : ": warning: ";
    bytes += toLocalEncoding(text.message);
    printLineBytes(bytes);
    ++(text.severity == Severity::Error ? totals.errors : totals.warnings);
}

void CheckReporter::collectFindings(const LocationFileReading &reading)
{
    for (const LineFinding &finding : reading.findings)
        folderFindings.push_back({folderFiles, finding.lineNumber, shownFileBeingRead, describeLineFinding(finding)});

    QHash<QString, qsizetype> seen;
    for (size_t index = 0; index < reading.places.size() && index < reading.placeLines.size(); ++index) {
        const LocationRecord &place = reading.places[index];
        const qsizetype line = reading.placeLines[index];
        const auto earlier = seen.constFind(placeKey(place));
        if (earlier == seen.constEnd()) {
            seen.insert(placeKey(place), line);
            continue;
        }
        const QString message = QStringLiteral("the same place as line %1 (%2 at %3,%4): the label lists it twice")
                                    .arg(QString::number(*earlier), quoted(place.title),
                                         shownText(place.latitude.trimmed()), shownText(place.longitude.trimmed()));
        folderFindings.push_back({folderFiles, line, shownFileBeingRead, {Severity::Warning, message}});
    }
}

void CheckReporter::settlePending()
{
    if (!fileBeingRead.isEmpty()) {
        const QString problem = openProblem(fileBeingRead, 0);
        const QString message = QStringLiteral("cannot read the location file: %1; its places are left out")
                                    .arg(problem.isEmpty() ? QStringLiteral("it went away") : problem);
        folderFindings.push_back({folderFiles++, 0, shownFileBeingRead, {Severity::Warning, message}});
        fileBeingRead.clear();
    }
    if (!folderEntered.isEmpty()) {
        const QString problem = openProblem(folderEntered, O_DIRECTORY);
        if (!problem.isEmpty())
            report(paths.shown(folderEntered), 0,
                   {Severity::Warning,
                    QStringLiteral("cannot read the folder: %1; the places below it are left out").arg(problem)});
        folderEntered.clear();
    }
}

void CheckReporter::settleFolder()
{
    settlePending();
    if (!firstPlaceFile.isEmpty() && !folderHasPicture)
        folderFindings.push_back({firstPlaceFileIndex, firstPlaceLine, firstPlaceFile,
                                  {Severity::Warning, QStringLiteral("no place of this folder has a picture, and the "
                                                                     "folder holds no .jpg, .jpeg or .png: its labels "
                                                                     "show no thumbnail")}});
    std::stable_sort(folderFindings.begin(), folderFindings.end(), [](const Finding &left, const Finding &right) {
        return left.file != right.file ? left.file < right.file : left.line < right.line;
    });
    for (const Finding &finding : folderFindings)
        report(finding.shownPath, finding.line, finding.text);
    folderFindings.clear();
    folderFiles = 0;
    firstPlaceFile.clear();
    folderHasPicture = false;
}

void CheckReporter::enteringFolder(const QString &path)
{
    settleFolder();
    folderEntered = path;
}

void CheckReporter::folderListed(const ListedFolder &folder)
{
    // Listed, so readable: only the folder before it is settled now.
    folderEntered.clear();
    settleFolder();
    folderHasPicture = !folder.defaultImage.isEmpty();
}

void CheckReporter::readingLocationFile(const ListedFolder &folder, const QByteArray &fileName)
{
    settlePending();
    const QString name = QFile::decodeName(fileName);
    fileBeingRead = folder.path + QLatin1Char('/') + name;
    shownFileBeingRead = paths.shownFile(folder.path, name);
}

void CheckReporter::locationFileRead(const ReadLocationFile &file)
{
    fileBeingRead.clear();
    const LocationFileReading &reading = file.reading;
    ++totals.filesRead;
    totals.places += std::int64_t(reading.places.size());
    collectFindings(reading);
    for (const LocationRecord &place : reading.places) {
        if (!place.image.isEmpty()) {
            folderHasPicture = true;
            break;
        }
    }
    if (firstPlaceFile.isEmpty() && !reading.placeLines.empty()) {
        firstPlaceFile = shownFileBeingRead;
        firstPlaceFileIndex = folderFiles;
        firstPlaceLine = reading.placeLines.front();
    }
    ++folderFiles;
}

void CheckReporter::finish()
{
    settleFolder();
}
