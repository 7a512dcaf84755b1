/*
 * Reads the file once with the line checks on and boils the reading down to counts, findings and
 * repeats. Repeats are found in one pass, with a hash from each place's key to the line that
 * listed it first. A file that did not open ends the check early, with only the reason filled in.
 * Nothing is shared between calls except the caller's descriptor.
 */
#include "places/location_file_check.h"

#include <QHash>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace {

// The reading tells only that the open failed, so the file is opened once more for its errno. That
// second try can succeed, which gives 0.
int openError(int folderFd, const QByteArray &fileName)
{
    const int fd = ::openat(folderFd, fileName.constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return errno;
    ::close(fd);
    return 0;
}

// The same place twice is the same title, date and coordinates; the picture
// may differ, the label lists the place twice all the same.
QString placeKey(const LocationRecord &place)
{
    // The null characters keep the fields apart, so that a title ending in digits cannot run into
    // the day number. Coordinates are compared as text: "48.5" and "48.50" are different places.
    return place.title + QChar(0) + QString::number(place.date.toJulianDay()) + QChar(0) + place.latitude.trimmed()
           + QChar(0) + place.longitude.trimmed();
}

std::vector<RepeatedPlace> repeatedPlaces(const LocationFileReading &reading)
{
    std::vector<RepeatedPlace> repeats;
    QHash<QString, qsizetype> seen;
    // A place and its line number share an index, so the loop stops at the shorter vector.
    for (size_t index = 0; index < reading.places.size() && index < reading.placeLines.size(); ++index) {
        const LocationRecord place = reading.places[index].record();
        const qsizetype line = reading.placeLines[index];
        const QString key = placeKey(place);
        const auto earlier = seen.constFind(key);
        if (earlier == seen.constEnd())
            seen.insert(key, line);
        else
            repeats.push_back({line, *earlier, place.title, place.latitude.trimmed(), place.longitude.trimmed()});
    }
    return repeats;
}

}

LocationFileCheck checkLocationFile(int folderFd, const QByteArray &fileName, const QString &link,
                                    const QString &defaultImage)
{
    LocationFileCheck check;
    LocationFileReading reading = readLocationFileAt(folderFd, fileName, link, defaultImage, LineChecks::On);
    check.opened = reading.opened;
    if (!reading.opened) {
        check.openError = openError(folderFd, fileName);
        return check;
    }
    check.places = std::int64_t(reading.places.size());
    check.findings = std::move(reading.findings);
    check.repeats = repeatedPlaces(reading);
    check.firstPlaceLine = reading.placeLines.empty() ? 0 : reading.placeLines.front();
    check.anyPicture = std::any_of(reading.places.begin(), reading.places.end(),
                                   [](const StoredPlace &place) { return !place.image().isEmpty(); });
    return check;
}
